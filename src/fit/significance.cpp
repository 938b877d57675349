#include "fit/significance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "fit/measures.h"
#include "fit/periodogram.h"
#include "fit/projected.h"

namespace velmora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The Beta shape of d for N points: (N - 3) / 2, two sine parameters over a floating mean.
double shapeOf(int points) { return (points - 3) / 2.0; }

bool informative(const ProcessSample& p) { return p.points > 3; }

// A deviation as the null distribution takes it: within [0, 1], and 1 (no evidence) where not a number.
double usable(double deviation) { return std::isfinite(deviation) ? std::clamp(deviation, 0.0, 1.0) : 1.0; }

// Baluev's finite-sample factor: sqrt(2 / n) Gamma(n / 2) / Gamma((n - 1) / 2), about 1 - 0.75 / n.
double baluevGamma(double n) {
    return std::sqrt(2 / n) * std::exp(std::lgamma(n / 2) - std::lgamma((n - 1) / 2));
}

// The slope of d_p in B, given d_p, has variance c_p d_p (1 - d_p): c_p carries the process's
// spread of times and the finite-sample factor that makes one process's crossing rate Baluev's.
double slopeFactor(const ProcessSample& p) {
    const double a = shapeOf(p.points);
    const double n = p.points - 1;
    const double gamma = baluevGamma(n);
    return std::max(p.timeVariance, 0.0) * gamma * gamma * n / (a * a);
}

// log of the series 1F1(1; b + 1; x) = sum_k x^k / ((b + 1) ... (b + k)) for x >= 0, summed outwards
// from its largest term so that no term overflows.
double logKummerSeries(double b, double x) {
    if (!(x > 0) || !std::isfinite(x)) return 0;
    const double top = std::floor(std::max(0.0, x - b));
    const double logTop = top * std::log(x) - (std::lgamma(b + top + 1) - std::lgamma(b + 1));
    double sum = 1;
    double term = 1;
    for (double k = top + 1;; ++k) {
        term *= x / (b + k);
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    term = 1;
    for (double k = top; k >= 1; --k) {
        term *= (b + k) / x;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return logTop + std::log(sum);
}

// One process's d under the exponential tilt exp(-lambda d): the log of E exp(-lambda d), and the
// tilted mean, variance and mean of d (1 - d).
struct Tilted {
    double logMoment = 0, mean = 0, variance = 0, spread = 0;
};

Tilted tilted(double a, double lambda) {
    const double s0 = logKummerSeries(a, lambda);
    const double mean = a / (a + 1) * std::exp(logKummerSeries(a + 1, lambda) - s0);
    const double second = a / (a + 2) * std::exp(logKummerSeries(a + 2, lambda) - s0);
    return {-lambda + s0, mean, std::max(second - mean * mean, 1e-300), std::max(mean - second, 0.0)};
}

struct SumTilt {
    double logMoment = 0, mean = 0, variance = 0;
    std::vector<double> spread;  // per process: tilted mean of d (1 - d)
};

SumTilt sumTilt(std::span<const double> shapes, double lambda) {
    SumTilt total;
    for (const double a : shapes) {
        const Tilted t = tilted(a, lambda);
        total.logMoment += t.logMoment;
        total.mean += t.mean;
        total.variance += t.variance;
        total.spread.push_back(t.spread);
    }
    return total;
}

double normalLowerTail(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// The distribution of S = sum d_p at s: P(S <= s), the log of its density there, and the mean of
// d_p (1 - d_p) given S = s.
struct AtLevel {
    double tail = 1;
    double logDensity = -std::numeric_limits<double>::infinity();
    std::vector<double> spread;
};

// For s <= 1 no d_p can reach its upper end 1, and (d_1, ..., d_P) / s given S = s is Dirichlet:
// all of it exact.
AtLevel dirichletLevel(std::span<const double> shapes, double s) {
    double sumShapes = 0, logFront = 0;
    for (const double a : shapes) {
        sumShapes += a;
        logFront += std::lgamma(a + 1);
    }
    AtLevel level;
    level.tail = s <= 0 ? 0 : std::exp(logFront - std::lgamma(sumShapes + 1) + sumShapes * std::log(s));
    level.logDensity = s <= 0 ? level.logDensity : logFront - std::lgamma(sumShapes) + (sumShapes - 1) * std::log(s);
    for (const double a : shapes) {
        const double mean = a / sumShapes, second = a * (a + 1) / (sumShapes * (sumShapes + 1));
        level.spread.push_back(std::max(s * mean - s * s * second, 0.0));
    }
    return level;
}

// Barndorff-Nielsen's r* form of the Lugannani-Rice saddle-point approximation of the lower tail.
AtLevel saddlePointLevel(std::span<const double> shapes, double s) {
    const SumTilt atZero = sumTilt(shapes, 0);
    AtLevel level;
    if (s >= atZero.mean) {
        // The body of the distribution: FAPs here are near 1 whatever the detail.
        const double sd = std::sqrt(atZero.variance);
        level.tail = normalLowerTail((s - atZero.mean) / sd);
        level.logDensity = -0.5 * std::pow((s - atZero.mean) / sd, 2) - std::log(sd * std::sqrt(2 * std::numbers::pi));
        level.spread = atZero.spread;
        return level;
    }
    // The tilted mean falls as lambda grows; bracket the lambda that puts it at s, then close in.
    double low = 0, high = 1;
    while (sumTilt(shapes, high).mean > s && high < 1e12) {
        low = high;
        high *= 4;
    }
    double lambda = (low + high) / 2;
    SumTilt at = sumTilt(shapes, lambda);
    for (int i = 0; i < 200; ++i) {
        (at.mean > s ? low : high) = lambda;
        double next = lambda + (at.mean - s) / at.variance;  // Newton on the tilted mean
        if (!(next > low && next < high)) next = (low + high) / 2;
        const bool converged = std::fabs(next - lambda) <= 1e-13 * std::max(lambda, 1.0);
        lambda = next;
        at = sumTilt(shapes, lambda);
        if (converged || high - low <= 1e-14 * high) break;
    }
    // The tilt parameter t of E exp(t S) is -lambda.
    const double exponent = std::max(-2 * (at.logMoment + lambda * s), 0.0);
    const double w = -std::sqrt(exponent);
    const double u = -lambda * std::sqrt(at.variance);
    level.logDensity = -0.5 * exponent - 0.5 * std::log(2 * std::numbers::pi * at.variance);
    level.spread = std::move(at.spread);
    if (w > -1e-6) {
        level.tail = normalLowerTail((s - atZero.mean) / std::sqrt(atZero.variance));
        return level;
    }
    const double rStar = w + std::log(u / w) / w;
    level.tail = normalLowerTail(rStar);
    return level;
}

// SplitMix64: a resampling's own stream from the seed and its number.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::vector<ProcessObservations> observationsOf(const AnalysisState& s) {
    std::vector<ProcessObservations> processes;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        ProcessObservations o;
        for (int k = 1; k <= s.PointCount(p); ++k) o.times.push_back(s.ObsTime(p, k)), o.values.push_back(s.ObsValue(p, k));
        o.weights = pointWeights(s, p);
        processes.push_back(std::move(o));
    }
    return processes;
}

// Values (and their weights) shuffled among the times, Fisher-Yates from the stream's draws.
void permute(std::vector<ProcessObservations>& processes, std::uint64_t stream) {
    std::uint64_t state = stream;
    for (ProcessObservations& o : processes) {
        for (std::size_t i = o.values.size(); i > 1; --i) {
            state = mixed(state);
            const std::size_t j = static_cast<std::size_t>(state % i);
            std::swap(o.values[i - 1], o.values[j]);
            if (!o.weights.empty()) std::swap(o.weights[i - 1], o.weights[j]);
        }
    }
}

// The periodogram's deepest minimum over (0, band]: the grid's lowest point or a valley's vertex.
double deepestMinimum(const std::vector<ProcessObservations>& processes, double span, double band) {
    const ProjectedObjective g(processes);
    const Periodogram periodogram = periodogramOf(g, span, band);
    if (periodogram.deviations.empty()) return 1;
    double deepest = *std::min_element(periodogram.deviations.begin(), periodogram.deviations.end());
    const std::vector<PeriodogramMinimum> minima = periodogramMinima(g, periodogram, MinimumPlace::Grid);
    if (!minima.empty()) deepest = std::min(deepest, minima.front().deviation);
    return deepest;
}

}  // namespace

Resampled resampledMinima(const AnalysisState& s, double band, int resamplings, std::uint64_t seed, unsigned threads,
                          const std::atomic<bool>* cancel) {
    const std::vector<ProcessObservations> data = observationsOf(s);
    const double span = timeSpan(s);
    Resampled result;
    if (resamplings < 1 || !(span > 0) || !(band > 0)) return result;
    result.observed = deepestMinimum(data, span, band);
    result.deepest.assign(static_cast<std::size_t>(resamplings), 1.0);
    std::atomic<int> next{0};
    const auto work = [&] {
        std::vector<ProcessObservations> shuffled;
        for (int r = next++; r < resamplings; r = next++) {
            if (cancel != nullptr && cancel->load()) return;
            shuffled = data;
            permute(shuffled, mixed(seed ^ mixed(static_cast<std::uint64_t>(r))));
            result.deepest[static_cast<std::size_t>(r)] = deepestMinimum(shuffled, span, band);
        }
    };
    const unsigned count = std::clamp(threads == 0 ? std::thread::hardware_concurrency() : threads, 1U,
                                      static_cast<unsigned>(resamplings));
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < count; ++i) workers.emplace_back(work);
    work();
    workers.clear();
    return result;
}

double Resampled::fap() const {
    if (deepest.empty()) return 1;
    const auto asDeep = std::count_if(deepest.begin(), deepest.end(), [&](double d) { return d <= observed; });
    return static_cast<double>(1 + asDeep) / static_cast<double>(deepest.size() + 1);
}

std::vector<FapLevel> Resampled::levels() const {
    std::vector<double> sorted = deepest;
    std::sort(sorted.begin(), sorted.end());
    std::vector<FapLevel> result;
    for (const double fap : {0.1, 0.01, 0.001}) {
        // The depth reached by a share fap of the resamplings; none where they are too few to tell.
        const double position = fap * static_cast<double>(sorted.size() + 1) - 1;
        if (position < 0) break;
        result.push_back({fap, sorted[static_cast<std::size_t>(position)]});
    }
    return result;
}

double bootstrapFap(const AnalysisState& s, double band, int resamplings, std::uint64_t seed, unsigned threads) {
    return resampledMinima(s, band, resamplings, seed, threads).fap();
}

double baluevFap(int points, double deviation, double timeVariance, double band) {
    if (points <= 3) return 1;
    const double d = usable(deviation);
    const double a = shapeOf(points);
    const double single = std::pow(d, a);
    const double n = points - 1;
    const double width = band / (2 * std::numbers::pi) * std::sqrt(4 * std::numbers::pi * std::max(timeVariance, 0.0));
    const double tau = baluevGamma(n) * width * std::pow(d, a - 0.5) * std::sqrt(0.5 * n * (1 - d));
    return std::clamp(-std::expm1(-tau) + single * std::exp(-tau), 0.0, 1.0);
}

double singleFrequencyTail(std::span<const ProcessSample> processes) {
    std::vector<double> shapes;
    double s = 0;
    for (const ProcessSample& p : processes) {
        if (!informative(p)) continue;
        shapes.push_back(shapeOf(p.points));
        s += usable(p.deviation);
    }
    if (shapes.empty()) return 1;
    if (shapes.size() == 1) return std::pow(s, shapes.front());
    return s <= 1 ? dirichletLevel(shapes, s).tail : saddlePointLevel(shapes, s).tail;
}

double analyticFap(std::span<const ProcessSample> processes, double band) {
    std::vector<ProcessSample> used;
    for (const ProcessSample& p : processes) {
        if (informative(p)) used.push_back(p);
    }
    if (used.empty()) return 1;
    if (used.size() == 1) return baluevFap(used[0].points, used[0].deviation, used[0].timeVariance, band);
    std::vector<double> shapes;
    double s = 0;
    for (const ProcessSample& p : used) {
        shapes.push_back(shapeOf(p.points));
        s += usable(p.deviation);
    }
    // No process fits better than its level alone: nothing noise could fail to match.
    if (s >= static_cast<double>(shapes.size())) return 1;
    const AtLevel level = s <= 1 ? dirichletLevel(shapes, s) : saddlePointLevel(shapes, s);
    // Rice: down-crossings of S per unit B = density at s times E[max(-S', 0) | S = s], where S'
    // given the d_p is Gaussian with variance sum c_p d_p (1 - d_p); its square root is taken of
    // the conditional mean (Jensen: it can only overstate the rate).
    double slopeVariance = 0;
    for (std::size_t i = 0; i < used.size(); ++i) slopeVariance += slopeFactor(used[i]) * level.spread[i];
    const double tau = std::max(band, 0.0) * std::exp(level.logDensity) * std::sqrt(slopeVariance) /
                       std::sqrt(2 * std::numbers::pi);
    const double fap = -std::expm1(-tau) + level.tail * std::exp(-tau);
    return std::isfinite(fap) ? std::clamp(fap, 0.0, 1.0) : 1.0;
}

double gammaUpperTail(int shape, double x) {
    if (shape < 1 || std::isnan(x)) return kNaN;
    if (!(x > 0)) return 1;
    if (!std::isfinite(x)) return 0;
    // e^-x sum_{k < shape} x^k / k!, its terms added in the log domain from the largest.
    std::vector<double> logTerms;
    for (int k = 0; k < shape; ++k) logTerms.push_back(-x + k * std::log(x) - std::lgamma(k + 1.0));
    const double top = *std::max_element(logTerms.begin(), logTerms.end());
    double sum = 0;
    for (const double t : logTerms) sum += std::exp(t - top);
    return std::clamp(std::exp(top + std::log(sum)), 0.0, 1.0);
}

double pooledLikelihoodFap(std::span<const ProcessSample> processes, double band) {
    std::vector<ProcessSample> used;
    for (const ProcessSample& p : processes) {
        if (informative(p)) used.push_back(p);
    }
    if (used.empty()) return 1;
    double L = 0;
    for (const ProcessSample& p : used) L += shapeOf(p.points) * -std::log(usable(p.deviation));
    if (!(L > 0)) return 1;
    if (!std::isfinite(L)) return 0;
    const int count = static_cast<int>(used.size());
    const double tail = gammaUpperTail(count, L);
    const double logDensity = (count - 1) * std::log(L) - L - std::lgamma(count);
    // Rice: up-crossings of L per unit B = density at L times E[max(L', 0) | L], L' = -sum a_p d_p' / d_p
    // Gaussian given the d_p with variance sum a_p^2 c_p (1 - d_p) / d_p. Given L the terms a_p (-log d_p)
    // are uniform on the simplex, each L times a Beta(1, P - 1), so E[1 / d_p | L] = 1F1(1; P; L / a_p).
    // The root is taken of the conditional mean (Jensen: it can only overstate the rate).
    double logVariance = -std::numeric_limits<double>::infinity();
    for (const ProcessSample& p : used) {
        const double a = shapeOf(p.points);
        const double factor = slopeFactor(p);
        if (!std::isfinite(factor)) return 1;
        const double logMoment = logKummerSeries(count - 1.0, L / a);
        if (!(factor > 0) || !(logMoment > 0)) continue;
        const double logTerm = std::log(a * a * factor) + logMoment + std::log(-std::expm1(-logMoment));
        const double high = std::max(logVariance, logTerm);
        logVariance = high + std::log(std::exp(logVariance - high) + std::exp(logTerm - high));
    }
    const double tau = std::max(band, 0.0) * std::exp(logDensity + 0.5 * logVariance) / std::sqrt(2 * std::numbers::pi);
    const double fap = -std::expm1(-tau) + tail * std::exp(-tau);
    return std::isfinite(fap) ? std::clamp(fap, 0.0, 1.0) : 1.0;
}

double amplitudeF(int points, double deviation) {
    if (points <= 3) return kNaN;
    return (points - 3) * (1 - deviation) / (2 * deviation);
}

double amplitudePValue(int points, double deviation) {
    if (points <= 3 || !std::isfinite(deviation)) return kNaN;
    if (deviation <= 0) return 0;
    if (deviation >= 1) return 1;
    // sf of F(2, N - 3) at F: (1 + 2F / (N - 3))^(-(N - 3) / 2), and 1 + 2F / (N - 3) = 1 / d.
    return std::exp(shapeOf(points) * std::log(deviation));
}

double timeVariance(const AnalysisState& s, int p) {
    const std::vector<double> weights = pointWeights(s, p);
    double sumW = 0, mean = 0;
    for (int k = 1; k <= s.PointCount(p); ++k) {
        const double w = weights.empty() ? 1.0 : weights[static_cast<std::size_t>(k - 1)];
        sumW += w;
        mean += w * s.ObsTime(p, k);
    }
    if (!(sumW > 0)) return 0;
    mean /= sumW;
    double variance = 0;
    for (int k = 1; k <= s.PointCount(p); ++k) {
        const double w = weights.empty() ? 1.0 : weights[static_cast<std::size_t>(k - 1)];
        variance += w * (s.ObsTime(p, k) - mean) * (s.ObsTime(p, k) - mean);
    }
    return variance / sumW;
}

double deviationAtFap(std::span<const ProcessSample> processes, double band, double fap) {
    std::vector<ProcessSample> trial(processes.begin(), processes.end());
    const auto informativeCount = std::count_if(trial.begin(), trial.end(), informative);
    if (informativeCount == 0 || trial.empty()) return kNaN;
    // The FAP grows with the depth d every informative process is given; the rest fit exactly (d = 0).
    const auto fapAt = [&](double d) {
        for (ProcessSample& p : trial) p.deviation = informative(p) ? d : 0.0;
        return analyticFap(trial, band);
    };
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (fapAt(middle) > fap ? high : low) = middle;
    }
    return (low + high) / 2 * static_cast<double>(informativeCount) / static_cast<double>(trial.size());
}

std::vector<FapLevel> fapLevels(const AnalysisState& s, double band) {
    std::vector<ProcessSample> samples;
    for (int p = 1; p <= s.ProcessCount; ++p) samples.push_back({s.PointCount(p), 1.0, timeVariance(s, p)});
    std::vector<FapLevel> levels;
    for (const double fap : {0.1, 0.01, 0.001}) {
        const double deviation = deviationAtFap(samples, band, fap);
        if (std::isfinite(deviation)) levels.push_back({fap, deviation});
    }
    return levels;
}

double fapOfDepth(const AnalysisState& s, double band, double meanDeviation) {
    std::vector<ProcessSample> samples;
    for (int p = 1; p <= s.ProcessCount; ++p) samples.push_back({s.PointCount(p), 0.0, timeVariance(s, p)});
    const auto informativeCount = std::count_if(samples.begin(), samples.end(), informative);
    if (informativeCount == 0) return 1;
    // Processes of 3 points or fewer fit exactly: the mean is the informative ones' sum over all.
    const double each = meanDeviation * static_cast<double>(samples.size()) / static_cast<double>(informativeCount);
    for (ProcessSample& p : samples) p.deviation = informative(p) ? each : 0.0;
    return analyticFap(samples, band);
}

FitSignificance significanceOf(const AnalysisState& s, double band) {
    FitSignificance result;
    std::vector<ProcessSample> samples;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const double d = OtnOtkl(s, p);
        const double deviation = std::isfinite(d) ? std::max(d, 0.0) : 1.0;
        samples.push_back({s.PointCount(p), deviation, timeVariance(s, p)});
        result.amplitudeP.push_back(amplitudePValue(s.PointCount(p), deviation));
    }
    result.fap = analyticFap(samples, band);
    return result;
}

}  // namespace velmora
