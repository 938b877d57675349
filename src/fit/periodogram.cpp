#include "fit/periodogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/brent.h"
#include "fit/projected.h"

namespace velmora {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

}  // namespace

double timeSpan(const AnalysisState& s) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            low = std::min(low, s.ObsTime(p, k));
            high = std::max(high, s.ObsTime(p, k));
        }
    }
    return high - low;
}

double defaultMaxFrequency(const AnalysisState& s) {
    std::vector<double> steps;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        std::vector<double> times;
        for (int k = 1; k <= s.PointCount(p); ++k) times.push_back(s.ObsTime(p, k));
        std::sort(times.begin(), times.end());
        for (std::size_t i = 1; i < times.size(); ++i) {
            if (times[i] > times[i - 1]) steps.push_back(times[i] - times[i - 1]);
        }
    }
    if (steps.empty()) return 0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return kPi / *middle;
}

Periodogram computePeriodogram(const AnalysisState& s, double maxFrequency) {
    Periodogram result;
    const double span = timeSpan(s);
    if (!(span > 0) || !std::isfinite(span)) return result;
    if (!(maxFrequency > 0)) maxFrequency = defaultMaxFrequency(s);
    if (!(maxFrequency > 0) || !std::isfinite(maxFrequency)) return result;

    result.lobe = kTwoPi / span;
    result.step = result.lobe / kPeriodogramOversampling;
    double count = std::ceil(maxFrequency / result.step);
    if (count > kPeriodogramMaxPoints) {
        count = kPeriodogramMaxPoints;
        result.step = maxFrequency / count;
    }
    const int n = std::max(2, static_cast<int>(count));
    const ProjectedObjective g(s);
    result.deviations = g.onGrid(result.step, result.step, n);
    result.frequencies.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) result.frequencies[i] = result.step * (i + 1);
    return result;
}

std::vector<PeriodogramMinimum> periodogramMinima(const AnalysisState& s, const Periodogram& periodogram) {
    const std::vector<double>& d = periodogram.deviations;
    const std::size_t n = d.size();
    std::vector<std::size_t> valleys;
    for (std::size_t i = 0; n >= 2 && i < n; ++i) {
        // A valley at the first grid point runs on towards 0: a period longer than the data.
        const bool belowLeft = i == 0 || d[i] <= d[i - 1];
        const bool belowRight = i + 1 == n || d[i] < d[i + 1];
        if (belowLeft && belowRight && std::isfinite(d[i])) valleys.push_back(i);
    }
    std::stable_sort(valleys.begin(), valleys.end(), [&d](std::size_t a, std::size_t b) { return d[a] < d[b]; });
    if (valleys.size() > kPeriodogramMinima) valleys.resize(kPeriodogramMinima);

    std::vector<PeriodogramMinimum> minima;
    const ProjectedObjective g(s);
    for (const std::size_t i : valleys) {
        const double low = i == 0 ? periodogram.frequencies[0] * 1e-3 : periodogram.frequencies[i - 1];
        const double high = periodogram.frequencies[std::min(i + 1, n - 1)];
        const double b = brentMinimum(g, low, high, 1e-10);
        const double value = g(b);
        minima.push_back(value < d[i] ? PeriodogramMinimum{b, value} : PeriodogramMinimum{periodogram.frequencies[i], d[i]});
    }
    std::stable_sort(minima.begin(), minima.end(),
                     [](const PeriodogramMinimum& a, const PeriodogramMinimum& b) { return a.deviation < b.deviation; });
    return minima;
}

}  // namespace velmora
