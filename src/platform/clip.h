#pragma once

// Cutting a segment to a square around the origin, so that far coordinates never reach code that
// needs them small (whole-pixel arithmetic, the painter).

#include <algorithm>
#include <utility>

namespace velmora {

// Cuts the segment to the square |x|, |y| <= limit, keeping its direction (Liang-Barsky). False
// when no part of it lies inside.
inline bool clipToSquare(double& x0, double& y0, double& x1, double& y1, double limit) {
    double enter = 0;
    double leave = 1;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const std::pair<double, double> edges[] = {
        {-dx, x0 + limit}, {dx, limit - x0}, {-dy, y0 + limit}, {dy, limit - y0}};
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < 0) return false;
            continue;
        }
        const double r = q / p;
        if (p < 0) enter = std::max(enter, r);
        else leave = std::min(leave, r);
        if (enter > leave) return false;
    }
    const double ax = x0 + enter * dx;
    const double ay = y0 + enter * dy;
    x1 = x0 + leave * dx;
    y1 = y0 + leave * dy;
    x0 = ax;
    y0 = ay;
    return true;
}

}  // namespace velmora
