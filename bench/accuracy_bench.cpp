// How right and how sure the default fit is, on random problems with known answers. Prints:
// - how often the fit reaches the global optimum of its measure, against an independent dense-grid
//   least-squares reference (exact and noisy data, 1 to 10 processes, 3 to 100 points, even and
//   uneven times, frequencies up to 0.9 of the upper limit, time origins up to 1e9, time units from
//   seconds to years);
// - whether two seeds give the same answer, and whether scaling the times by k divides B by k;
// - the coverage of the standard errors (the share of problems whose true value lies within 1 and 2
//   standard errors, and within the 95% interval from Student's t), by Monte Carlo on noisy problems
//   with known parameters, of 20 to 100 and of 6 to 19 points a process.
// Usage: accuracy_bench [CASES] [CALIBRATION_CASES] [search|periodogram] (the method fitted; the
// default fit's by default).

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "core/random_source.h"
#include "data/dispersions.h"
#include "fit/periodogram.h"
#include "fit/search.h"
#include "fit/student.h"

namespace {

using velmora::AnalysisState;

constexpr double kTwoPi = 6.283185307179586;

struct Truth {
    double B = 0;
    std::vector<double> M, A, C;
};

struct Problem {
    AnalysisState s;
    Truth truth;
    bool exact = false;
    double upper = 0;  // the periodogram's default upper frequency
    bool even = false;
    double unit = 1, offset = 0;
};

Problem randomProblem(std::mt19937_64& engine) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Problem problem;
    AnalysisState& s = problem.s;
    problem.exact = unit(engine) < 0.3;
    const bool even = unit(engine) < 0.5;
    const double units[] = {1.0, 60.0, 3600.0, 86400.0, 1.0 / 12, 1.0 / 365.25};
    const double unitScale = units[static_cast<int>(unit(engine) * 6)];
    const double offset = unit(engine) < 0.3 ? std::pow(10.0, 9 * unit(engine)) : 0;
    s.ProcessCount = 1 + static_cast<int>(unit(engine) * 10);
    const int basePoints = 3 + static_cast<int>(unit(engine) * 98);
    const double step = 1.0;
    // Frequency in units of the upper limit pi / step, then the data in the chosen time unit.
    const double b = 0.9 * (0.02 + 0.98 * unit(engine)) * 3.141592653589793 / step;
    problem.truth.B = b / unitScale;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = std::clamp(basePoints + static_cast<int>((unit(engine) - 0.5) * 10), 3, 100);
        s.PointCount(p) = n;
        const double m = 20 * unit(engine) - 5, a = 0.5 + 5 * unit(engine), c = kTwoPi * unit(engine);
        problem.truth.M.push_back(m), problem.truth.A.push_back(a), problem.truth.C.push_back(c);
        for (int k = 1; k <= n; ++k) {
            const double t = even ? (k - 1) * step : (n - 1) * step * unit(engine);
            s.ObsTime(p, k) = offset + t * unitScale;
            const double noise = problem.exact ? 0 : a * 0.6 * (unit(engine) + unit(engine) - 1);
            s.ObsValue(p, k) = m + a * std::sin(b * t + c) + noise;
        }
    }
    velmora::Dispersions(s);
    problem.upper = velmora::defaultMaxFrequency(s);
    problem.even = even, problem.unit = unitScale, problem.offset = offset;
    return problem;
}

bool scorable(const AnalysisState& s) {
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (!(s.Dispersion(p) > 0) || !std::isfinite(s.Dispersion(p))) return false;
    }
    return true;
}

// The reference: at each frequency every process by a rank-revealing QR of its centred design.
double referenceDeviation(const AnalysisState& s, double b) {
    double sum = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = s.PointCount(p);
        double centre = 0;
        for (int k = 1; k <= n; ++k) centre += s.ObsTime(p, k);
        centre /= n;
        Eigen::MatrixXd design(n, 3);
        Eigen::VectorXd y(n);
        for (int k = 1; k <= n; ++k) {
            const double x = b * (s.ObsTime(p, k) - centre);
            design(k - 1, 0) = 1, design(k - 1, 1) = std::sin(x), design(k - 1, 2) = std::cos(x);
            y(k - 1) = s.ObsValue(p, k);
        }
        const Eigen::VectorXd beta = design.colPivHouseholderQr().solve(y);
        sum += (y - design * beta).squaredNorm() / n / s.Dispersion(p);
    }
    return sum / s.ProcessCount;
}

struct Optimum {
    double deviation = 0, B = 0;
};

Optimum referenceOptimum(const AnalysisState& s, double upper) {
    const double lobe = kTwoPi / velmora::timeSpan(s);
    const double step = lobe / 40;
    const int count = static_cast<int>(std::ceil(upper / step));
    double best = 1e300, bestB = step;
    for (int i = 1; i <= count; ++i) {
        const double value = referenceDeviation(s, i * step);
        if (value < best) best = value, bestB = i * step;
    }
    // Golden sections within the best grid cell pair.
    double low = std::max(bestB - step, step * 1e-3), high = bestB + step;
    for (int i = 0; i < 80; ++i) {
        const double x1 = high - 0.6180339887498949 * (high - low), x2 = low + 0.6180339887498949 * (high - low);
        if (referenceDeviation(s, x1) < referenceDeviation(s, x2)) high = x2;
        else low = x1;
    }
    const double middle = 0.5 * (low + high), atMiddle = referenceDeviation(s, middle);
    return atMiddle < best ? Optimum{atMiddle, middle} : Optimum{best, bestB};
}

// The measure itself rounds B * t: with times far from 0 no printed fit can score below that noise.
double roundingFloor(const AnalysisState& s, double b) {
    double largest = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) largest = std::max(largest, std::fabs(b * s.ObsTime(p, k)));
    }
    return std::pow(largest * 2.220446049250313e-16, 2);
}

void optimumAndConsistency(int cases, const velmora::SearchOptions& options) {
    std::mt19937_64 engine(20261212);
    int used = 0, atOptimum = 0, inOptimalValley = 0, sameAcrossSeeds = 0, scaleInvariant = 0;
    for (int i = 0; i < cases; ++i) {
        Problem problem = randomProblem(engine);
        if (!scorable(problem.s)) continue;
        ++used;
        AnalysisState first = problem.s, second = problem.s;
        velmora::Mt24RandomSource seed1(1), seed2(2);
        velmora::MyBrain(first, seed1, options);
        velmora::MyBrain(second, seed2, options);
        const Optimum optimum = referenceOptimum(problem.s, problem.upper);
        const double reference = optimum.deviation;
        const bool optimal = first.FitDeviation <= reference * (1 + 1e-6) + 1e-13;
        atOptimum += optimal;
        const double lobe = kTwoPi / velmora::timeSpan(problem.s);
        const bool valley = std::fabs(first.FitB - optimum.B) < lobe / 4 &&
                            first.FitDeviation <= reference * (1 + 1e-6) + 1e3 * roundingFloor(problem.s, first.FitB);
        inOptimalValley += optimal || valley;
        const bool same = std::fabs(first.FitB - second.FitB) <= 1e-10 * first.FitB &&
                          std::fabs(first.FitDeviation - second.FitDeviation) <= 1e-10 * first.FitDeviation + 1e-13;
        sameAcrossSeeds += same;
        // Times scaled by k: the same deviation, B divided by k.
        const double k = 37.25;
        AnalysisState scaled = problem.s;
        for (int p = 1; p <= scaled.ProcessCount; ++p) {
            for (int j = 1; j <= scaled.PointCount(p); ++j) scaled.ObsTime(p, j) *= k;
        }
        velmora::Mt24RandomSource seed3(3);
        velmora::MyBrain(scaled, seed3, options);
        const bool invariant = std::fabs(scaled.FitB * k - first.FitB) <= 1e-8 * first.FitB &&
                               std::fabs(scaled.FitDeviation - first.FitDeviation) <= 1e-8 * first.FitDeviation + 1e-13;
        scaleInvariant += invariant;
        if (!optimal || !same || !invariant) {
            std::printf("  %s%s%s case %d (%s, unit %.6g, origin %.6g, true B %.6g, upper %.6g): P=%d N1=%d B=%.12g dev %.10g ref %.10g at %.12g | seed2 B=%.12g dev %.10g | scaled B*k=%.12g dev %.10g\n",
                        optimal ? "" : "[not optimal]", same ? "" : "[seeds differ]", invariant ? "" : "[not scale-invariant]",
                        i, problem.even ? "even" : "uneven", problem.unit, problem.offset, problem.truth.B,
                        problem.upper, problem.s.ProcessCount, problem.s.PointCount(1), first.FitB, first.FitDeviation,
                        reference, optimum.B, second.FitB, second.FitDeviation, scaled.FitB * k, scaled.FitDeviation);
        }
    }
    if (used == 0) return;
    std::printf("global optimum of the measure (1e-6 relative): %d of %d (%.2f%%)\n", atOptimum, used,
                100.0 * atOptimum / used);
    std::printf("global optimum, or its frequency with the measure above it only by the rounding of B * t: "
                "%d of %d (%.2f%%)\n", inOptimalValley, used, 100.0 * inOptimalValley / used);
    std::printf("same B and deviation for seeds 1 and 2 (10 digits): %d of %d (%.2f%%)\n", sameAcrossSeeds, used,
                100.0 * sameAcrossSeeds / used);
    std::printf("times scaled by 37.25 give B / 37.25 and the same deviation (1e-8): %d of %d (%.2f%%)\n",
                scaleInvariant, used, 100.0 * scaleInvariant / used);
}

// Noisy problems of known parameters: is the truth within one and two standard errors, and within
// the 95% interval from Student's t that the text gives where the degrees of freedom are few?
struct Coverage {
    int total = 0, one = 0, two = 0, interval = 0;

    void count(double error, double sigma, double degreesOfFreedom) {
        ++total;
        one += std::fabs(error) <= sigma;
        two += std::fabs(error) <= 2 * sigma;
        interval += std::fabs(error) <= velmora::studentFactor95(degreesOfFreedom) * sigma;
    }
    [[nodiscard]] double share(int n) const { return 100.0 * n / total; }
};

void calibration(int cases, int minPoints, int maxPoints) {
    std::mt19937_64 engine(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Coverage frequency, pooled;
    for (int i = 0; i < cases; ++i) {
        AnalysisState s;
        s.ProcessCount = 1 + static_cast<int>(unit(engine) * 4);
        const double b = 0.2 + 1.0 * unit(engine);
        std::vector<double> m, a, c;
        const bool even = unit(engine) < 0.5;
        for (int p = 1; p <= s.ProcessCount; ++p) {
            const int n = minPoints + static_cast<int>(unit(engine) * (maxPoints - minPoints + 1));
            s.PointCount(p) = n;
            m.push_back(10 * unit(engine)), a.push_back(1 + 4 * unit(engine)), c.push_back(1 + 4 * unit(engine));
            const double sigma = a.back() * (0.1 + 0.4 * unit(engine));
            for (int k = 1; k <= n; ++k) {
                const double t = even ? (k - 1) * 0.5 : 0.5 * (n - 1) * unit(engine);
                s.ObsTime(p, k) = t;
                s.ObsValue(p, k) = m.back() + a.back() * std::sin(b * t + c.back()) + sigma * gauss(engine);
            }
        }
        velmora::Dispersions(s);
        velmora::Mt24RandomSource random(static_cast<std::uint64_t>(i) + 1);
        const velmora::FitOutcome outcome = velmora::MyBrain(s, random);
        const velmora::FitUncertainty& u = outcome.assessment.sigma;
        if (!u.B) continue;
        frequency.count(s.FitB - b, *u.B, u.frequencyDegreesOfFreedom);
        for (int p = 1; p <= s.ProcessCount; ++p) {
            if (!u.M[p] || !u.A[p] || !u.C[p]) continue;
            pooled.count(s.FitM(p) - m[p - 1], *u.M[p], u.freedomM[p]);
            pooled.count(s.FitA(p) - a[p - 1], *u.A[p], u.freedomA[p]);
            const double phase = std::remainder(s.FitC(p) - c[p - 1], kTwoPi);
            pooled.count(phase, *u.C[p], u.freedomC[p]);
        }
    }
    if (frequency.total == 0 || pooled.total == 0) return;
    std::printf("calibration, %d to %d points a process, %d problems: B within 1 sigma %.1f%%, 2 sigma %.1f%%, "
                "Student's 95%% interval %.1f%%\n",
                minPoints, maxPoints, frequency.total, frequency.share(frequency.one), frequency.share(frequency.two),
                frequency.share(frequency.interval));
    std::printf("calibration, %d to %d points a process, %d values of M, A, C: within 1 sigma %.1f%%, 2 sigma "
                "%.1f%%, Student's 95%% interval %.1f%%\n",
                minPoints, maxPoints, pooled.total, pooled.share(pooled.one), pooled.share(pooled.two),
                pooled.share(pooled.interval));
}

}  // namespace

int main(int argc, char** argv) {
    const int cases = argc > 1 ? std::atoi(argv[1]) : 400;
    const int calibrationCases = argc > 2 ? std::atoi(argv[2]) : 1000;
    velmora::SearchOptions options;
    if (argc > 3 && std::string_view(argv[3]) == "periodogram") options.method = velmora::FitMethod::Periodogram;
    optimumAndConsistency(cases, options);
    calibration(calibrationCases, 20, 100);
    calibration(calibrationCases, 6, 19);
    return 0;
}
