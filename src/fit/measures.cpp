/*
 * Scores a fit against the observations of each process: OtnOtkl sums the squared residuals of M +
 * A sin(B t + C), then divides by the point count and Dispersion. In weighted mode it sums
 * weighted squares and divides by the weighted spread about the weighted mean. GeneralOtnOtkl
 * averages the processes, and the helpers supply weights, means and spreads.
 */
#include "fit/measures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// The result is values over weights, so a process with no points gives 0/0, which is NaN.
double weightedMean(const AnalysisState& s, int p, const std::vector<double>& w) {
    double values = 0, weights = 0;
    for (int k = 1; k <= s.PointCount(p); ++k) {
        values += w[static_cast<std::size_t>(k - 1)] * s.ObsValue(p, k);
        weights += w[static_cast<std::size_t>(k - 1)];
    }
    return values / weights;
}

// Weights are indexed k - 1 because points are numbered from 1.
double spreadAbout(const AnalysisState& s, int p, const std::vector<double>& w, double mean) {
    double sum = 0;
    for (int k = 1; k <= s.PointCount(p); ++k) {
        const double d = s.ObsValue(p, k) - mean;
        sum += w[static_cast<std::size_t>(k - 1)] * d * d;
    }
    return sum;
}

// Weights are rebuilt on every call, and the residuals use the same M + A sin(B t + C) arithmetic
// as the unweighted branch.
double weightedOtnOtkl(const AnalysisState& s, int p) {
    const std::vector<double> w = pointWeights(s, p);
    double sum = 0;
    for (int k = 1; k <= s.PointCount(p); ++k) {
        const double f = s.FitM(p) + s.FitA(p) * std::sin(s.FitB * s.ObsTime(p, k) + s.FitC(p));
        const double residual = f - s.ObsValue(p, k);
        sum += w[static_cast<std::size_t>(k - 1)] * residual * residual;
    }
    return sum / spreadAbout(s, p, w, weightedMean(s, p, w));
}

}  // namespace

// The order of operations is part of the result: the search compares these values with a fixed
// threshold, so the fast search reproduces exactly this arithmetic.
double OtnOtkl(const AnalysisState& s, int p) {
    if (s.Weighted) return weightedOtnOtkl(s, p);
    const int n = s.PointCount(p);
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
        const double f = s.FitM(p) + s.FitA(p) * std::sin(s.FitB * s.ObsTime(p, k) + s.FitC(p));
        const double residual = f - s.ObsValue(p, k);
        sum = sum + residual * residual;
    }
    sum = sum / n;
    return sum / s.Dispersion(p);
}

double GeneralOtnOtkl(const AnalysisState& s) {
    double sum = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) sum = sum + OtnOtkl(s, p);
    return sum / s.ProcessCount;
}

std::vector<double> pointWeights(const AnalysisState& s, int p) {
    if (!s.Weighted) return {};
    const int n = s.PointCount(p);
    // Starting at infinity, the first finite sigma replaces it. For example, sigmas 0.5 and 1 give
    // ratios 1 and 0.5, so weights 1 and 0.25.
    double smallest = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= n; ++k) smallest = std::min(smallest, s.ObsSigma(p, k));
    std::vector<double> weights(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
        const double ratio = smallest / s.ObsSigma(p, k);
        weights[static_cast<std::size_t>(k - 1)] = ratio * ratio;
    }
    return weights;
}

double weightedSpread(const AnalysisState& s, int p) {
    std::vector<double> w = pointWeights(s, p);
    // Unweighted data get unit weights, so the spread is sum (x - mean)^2.
    if (w.empty()) w.assign(static_cast<std::size_t>(s.PointCount(p)), 1.0);
    return spreadAbout(s, p, w, weightedMean(s, p, w));
}

}  // namespace velmora
