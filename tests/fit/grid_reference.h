#pragma once

// An independent reference for the best fit of noisy data: exact per-process least squares of
// M + a*sin(Bt) + b*cos(Bt) on a dense grid of frequencies, the best grid point polished by golden
// sections. Returns the least general relative deviation found.

#include <Eigen/Dense>

#include <cmath>

#include "core/analysis_state.h"

namespace velmora::testing {

inline double projectedDeviation(const AnalysisState& s, double b) {
    double sum = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = s.PointCount(p);
        Eigen::MatrixXd x(n, 3);
        Eigen::VectorXd y(n);
        for (int k = 1; k <= n; ++k) {
            x(k - 1, 0) = 1;
            x(k - 1, 1) = std::sin(b * s.ObsTime(p, k));
            x(k - 1, 2) = std::cos(b * s.ObsTime(p, k));
            y(k - 1) = s.ObsValue(p, k);
        }
        const Eigen::VectorXd beta = x.colPivHouseholderQr().solve(y);
        sum += (y - x * beta).squaredNorm() / n / s.Dispersion(p);
    }
    return sum / s.ProcessCount;
}

inline double gridBestDeviation(const AnalysisState& s, double maxB, int gridPoints) {
    const double step = maxB / gridPoints;
    int best = 1;
    double bestValue = projectedDeviation(s, step);
    for (int i = 2; i <= gridPoints; ++i) {
        const double value = projectedDeviation(s, i * step);
        if (value < bestValue) best = i, bestValue = value;
    }
    double low = (best - 1) * step, high = (best + 1) * step;
    const double ratio = 0.3819660112501051;
    for (int i = 0; i < 80; ++i) {
        const double a = low + ratio * (high - low), b = high - ratio * (high - low);
        (projectedDeviation(s, a) < projectedDeviation(s, b) ? high : low) = (projectedDeviation(s, a) < projectedDeviation(s, b) ? b : a);
    }
    return std::min(bestValue, projectedDeviation(s, 0.5 * (low + high)));
}

}  // namespace velmora::testing
