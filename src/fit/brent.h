#pragma once

#include <algorithm>

// Brent's minimisation (golden sections with parabolic steps) on [low, high], which should hold a
// single valley; bounded in steps, and never misled by a flat floor into leaving the interval.

#include <cmath>

namespace velmora {

template <typename Objective>
double brentMinimum(const Objective& g, double low, double high, double relativeTolerance) {
    constexpr int kMaxBrentSteps = 60;
    constexpr double kGolden = 0.3819660112501051;
    double x = low + kGolden * (high - low), w = x, v = x;
    double fx = g(x), fw = fx, fv = fx;
    double d = 0, e = 0;
    for (int i = 0; i < kMaxBrentSteps; ++i) {
        const double middle = 0.5 * (low + high);
        const double tol = relativeTolerance * std::fabs(x) + 1e-16;
        if (std::fabs(x - middle) <= 2 * tol - 0.5 * (high - low)) break;
        bool golden = true;
        if (std::fabs(e) > tol) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0) p = -p;
            q = std::fabs(q);
            if (std::fabs(p) < std::fabs(0.5 * q * e) && p > q * (low - x) && p < q * (high - x)) {
                e = d;
                d = p / q;
                const double u = x + d;
                if (u - low < 2 * tol || high - u < 2 * tol) d = x < middle ? tol : -tol;
                golden = false;
            }
        }
        if (golden) {
            e = (x >= middle ? low : high) - x;
            d = kGolden * e;
        }
        const double u = std::fabs(d) >= tol ? x + d : x + (d > 0 ? tol : -tol);
        const double fu = g(u);
        if (fu <= fx) {
            (u >= x ? low : high) = x;
            v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
        } else {
            (u < x ? low : high) = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw, w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    return x;
}

// Where `slope` changes sign in [low, high], given slope(low) < 0 < slope(high), to within
// `tolerance` (or the neighbouring doubles): regula falsi with the Illinois rule (an end kept twice
// has its slope halved), so that the bracket itself closes superlinearly, not only its secant point.
// A slope of exactly 0 ends the search there.
template <typename Slope>
double slopeZero(const Slope& slope, double low, double high, double lowSlope, double highSlope, double tolerance,
                 int maxSteps) {
    int kept = 0;  // -1: the last step moved the low end, +1: the high end
    for (int i = 0; i < maxSteps && high - low > tolerance; ++i) {
        double x = low - lowSlope * (high - low) / (highSlope - lowSlope);
        if (!(x > low && x < high)) x = 0.5 * (low + high);
        // A step no nearer an end than half the tolerance: once one end is that close to the zero,
        // the next step crosses it and closes the bracket, instead of the far end creeping up on
        // it by halved slopes.
        const double margin = 0.5 * tolerance;
        if (high - low > 4 * margin) x = std::clamp(x, low + margin, high - margin);
        if (!(x > low && x < high)) break;  // the bracket is two neighbouring doubles
        const double at = slope(x);
        if (at < 0) {
            low = x, lowSlope = at;
            if (kept == -1) highSlope *= 0.5;
            kept = -1;
        } else if (at > 0) {
            high = x, highSlope = at;
            if (kept == +1) lowSlope *= 0.5;
            kept = +1;
        } else {
            return x;
        }
    }
    return 0.5 * (low + high);
}

}  // namespace velmora
