// How far the fit's false-alarm probability (FAP) can be trusted, and what it costs.
//
// significance_bench [problems]          calibration: the share of pure-noise problems of mixed shape
//                                        (1-10 processes of 5-100 points; even, uneven and gapped
//                                        times; a quarter weighted) with FAP <= alpha, fitted as the
//                                        program fits them
// significance_bench [problems] --processes K   the same, every problem with K processes
// significance_bench --power [trials]    detection rate at FAP <= 0.01 on sinusoids in noise, one
//                                        process against five pooled at a shared B
// significance_bench --cost [problems]   time of the analytic FAP beside the time of a fit, and of
//                                        the bootstrap's 1000 resamplings
// significance_bench --table [draws]    the simulated table the significance test checks against
// significance_bench --peer-cases        one-process cases for significance_peer.py, which compares
//                                        them with astropy's Baluev bound

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/dispersions.h"
#include "fit/periodogram.h"
#include "fit/projected.h"
#include "fit/search.h"
#include "fit/significance.h"
#include "fit/significance_shapes.h"

namespace {

using velmora::AnalysisState;

// Names of the sampling codes that timesOf understands, by index: 0 even, 1 uneven, 2 gapped;
// printTally labels the per-sampling groups in this order.
const char* const kSamplings[] = {"even", "uneven", "gaps"};

// How problemOf builds one problem; the defaults give pure noise on one process of 5 to 100
// points, with the sampling drawn and a quarter of problems weighted.
struct Shape {
    int processes = 1;
    int minPoints = 5, maxPoints = 100;
    int sampling = -1;           // -1: drawn per problem
    // Probability that a problem carries per-point sigmas; power and cost set it to 0, so their
    // problems are all unweighted.
    double weightedShare = 0.25;
    double amplitude = 0;        // of the shared sinusoid, in units of the noise
    double b = 0;                // its frequency; 0: drawn in the band
};

// Builds n ascending times for one process: code 0 gives consecutive integers from a whole origin,
// code 1 gives n sorted uniform times in [0, 100), and any other code gives unit steps broken by
// gaps. It draws from the caller's generator, so every later draw of problemOf depends on how many
// draws are made here.
std::vector<double> timesOf(int sampling, int n, std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> t;
    if (sampling == 0) {
        // The origin is a whole number from 0 to 19, so the step stays 1 while the start varies.
        const double origin = std::floor(unit(random) * 20);
        for (int k = 0; k < n; ++k) t.push_back(origin + k);
    } else if (sampling == 1) {
        for (int k = 0; k < n; ++k) t.push_back(unit(random) * 100);
        std::sort(t.begin(), t.end());
    } else {
        // Even steps broken into two to four runs by gaps as long as a run.
        const int runs = 2 + static_cast<int>(unit(random) * 3);
        double now = 0;
        for (int k = 0; k < n; ++k) {
            // With n = 30 and runs = 3, gaps fall before points 10 and 20, each adding floor(unit
            // * 10) + 1, that is 1 to 10 units. The max(1, ...) keeps the modulus nonzero when n <
            // runs, and every point then starts after a gap.
            if (k > 0 && k % std::max(1, n / runs) == 0) now += std::floor(unit(random) * n / runs) + 1;
            t.push_back(now);
            now += 1;
        }
    }
    return t;
}

// A problem: noise of each process's own level and scale, plus amplitude * sin(b t + phase).
AnalysisState problemOf(const Shape& shape, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss;
    AnalysisState s;
    // The first draw decides weighting, and the second, when shape.sampling is -1, picks the
    // sampling. calibration replays exactly these two draws from the same seed to recover the
    // sampling, so reordering the draws here breaks its per-sampling groups.
    s.Weighted = unit(random) < shape.weightedShare;
    s.ProcessCount = shape.processes;
    s.sizeForProcesses(s.ProcessCount);
    const int sampling = shape.sampling >= 0 ? shape.sampling : static_cast<int>(unit(random) * 3);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        // n is uniform over [minPoints, maxPoints]: the defaults give 5 + (0..95); with both
        // limits at 30, n is always 30.
        const int n = shape.minPoints + static_cast<int>(unit(random) * (shape.maxPoints - shape.minPoints + 1));
        std::vector<double> t = timesOf(sampling, n, random), x, sigma;
        // level lies in [-5, 5), scale in [0.1, 3.1) and phase in [0, 6.28).
        const double level = 10 * unit(random) - 5, scale = 0.1 + 3 * unit(random), phase = 6.28 * unit(random);
        for (const double time : t) {
            // e is the point's noise multiplier, in [0.5, 2) when weighted and 1 otherwise; e *
            // scale is then that point's true noise deviation, which is what the sigma row stores.
            const double e = s.Weighted ? 0.5 + 1.5 * unit(random) : 1.0;
            sigma.push_back(e * scale);
            // The sinusoid is scaled by scale like the noise, so amplitude counts noise units:
            // amplitude 1 and scale 2 give a sinusoid of amplitude 2 over noise of deviation 2
            // when e is 1.
            x.push_back(level + scale * (shape.amplitude * std::sin(shape.b * time + phase) + e * gauss(random)));
        }
        s.PointCount(p) = n;
        s.ObsTime.adoptRow(p, std::move(t));
        s.ObsValue.adoptRow(p, std::move(x));
        if (s.Weighted) s.ObsSigma.adoptRow(p, std::move(sigma));
    }
    velmora::Dispersions(s);
    return s;
}

// Every fit uses seed 12345 and one thread, so a problem's fit repeats exactly and cost times a
// single thread.
velmora::FitOutcome fit(AnalysisState& s) {
    velmora::Mt24RandomSource random(12345);
    velmora::SearchOptions options;
    options.threads = 1;
    return velmora::MyBrain(s, random, options);
}

// A fit that did not end Fitted, or whose FAP is not finite, counts as FAP 1; it never passes an
// alpha and can only lower a rejection share.
double fapOf(const velmora::FitOutcome& outcome) {
    const double fap = outcome.assessment.significance.fap;
    return outcome.status == velmora::FitStatus::Fitted && std::isfinite(fap) ? fap : 1.0;
}

// n problems seen and, for each alpha of kAlphas by index, how many had FAP <= alpha.
struct Tally {
    int n = 0;
    int below[3] = {0, 0, 0};
};
constexpr double kAlphas[] = {0.1, 0.05, 0.01};

void printTally(const char* name, const Tally& t) {
    std::printf("%-22s %6d", name, t.n);
    // An empty group prints 0 rather than dividing by zero.
    for (int i = 0; i < 3; ++i) std::printf("  %7.4f", t.n ? static_cast<double>(t.below[i]) / t.n : 0.0);
    std::printf("\n");
}

// Problem i has its own seeds: 1000 + i draws its process count when none is forced, and 77 i + 5
// seeds the problem. Each problem is therefore the same whatever the number of problems asked for.
int calibration(int problems, int processes) {
    Tally all, one, several, weighted, bySampling[3];
    for (int i = 0; i < problems; ++i) {
        std::mt19937_64 pick(1000 + static_cast<std::uint64_t>(i));
        Shape shape;
        // The remainder gives 1 to 10 processes.
        shape.processes = processes > 0 ? processes : 1 + static_cast<int>(pick() % 10);
        AnalysisState s = problemOf(shape, 77 * static_cast<std::uint64_t>(i) + 5);
        const double fap = fapOf(fit(s));
        int sampling = 0;
        {
            // Replays problemOf's first two draws from its seed: the weighting draw is discarded
            // and the second gives the sampling. This matches only because the Shape here leaves
            // sampling at -1.
            std::mt19937_64 again(77 * static_cast<std::uint64_t>(i) + 5);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            (void)unit(again);
            sampling = static_cast<int>(unit(again) * 3);
        }
        // Each problem counts in all, in one of the single and several groups, and in its
        // sampling's group; weighted problems are counted again below, so the groups overlap.
        for (Tally* t : {&all, shape.processes == 1 ? &one : &several, &bySampling[sampling]}) {
            ++t->n;
            for (int a = 0; a < 3; ++a) t->below[a] += fap <= kAlphas[a];
        }
        if (s.Weighted) {
            ++weighted.n;
            for (int a = 0; a < 3; ++a) weighted.below[a] += fap <= kAlphas[a];
        }
    }
    if (processes > 0) {
        std::printf("Calibration on %d pure-noise problems (%d processes of 5-100 points)\n", problems, processes);
    } else {
        std::printf("Calibration on %d pure-noise problems (1-10 processes of 5-100 points)\n", problems);
    }
    std::printf("%-8s %10s %24s %8s\n", "alpha", "FAP<=alpha", "allowed", "verdict");
    for (int a = 0; a < 3; ++a) {
        const double alpha = kAlphas[a];
        // Two binomial standard errors of a share alpha over all.n problems. With alpha 0.05 and n
        // 2000: sqrt(0.05 * 0.95 / 2000) = 0.00487, widen 0.00975, allowed [0.0253, 0.0648].
        const double widen = 2 * std::sqrt(alpha * (1 - alpha) / all.n);
        // The band runs from 0.7 alpha to 1.1 alpha before widening, so a low share is tolerated
        // further than a high one.
        const double low = 0.7 * alpha - widen, high = 1.1 * alpha + widen;
        const double share = static_cast<double>(all.below[a]) / all.n;
        std::printf("%-8.2f %10.4f       [%7.4f, %7.4f] %8s\n", alpha, share, low, high,
                    share > high ? "liberal" : share < low ? "cautious" : "within");
    }
    std::printf("\nBy group: %-12s %6s  %7s  %7s  %7s\n", "", "n", "0.1", "0.05", "0.01");
    printTally("one process", one);
    printTally("several processes", several);
    printTally("weighted", weighted);
    for (int k = 0; k < 3; ++k) printTally(kSamplings[k], bySampling[k]);
    return 0;
}

// One process alone: its own fit's FAP.
double aloneFap(const AnalysisState& s, int p) {
    AnalysisState one;
    // Sigmas are not copied; the problems power builds are unweighted anyway.
    one.Weighted = false;
    one.ProcessCount = 1;
    one.sizeForProcesses(1);
    one.PointCount(1) = s.PointCount(p);
    std::vector<double> t, x;
    // Processes and points are indexed from 1.
    for (int k = 1; k <= s.PointCount(p); ++k) t.push_back(s.ObsTime(p, k)), x.push_back(s.ObsValue(p, k));
    one.ObsTime.adoptRow(1, std::move(t));
    one.ObsValue.adoptRow(1, std::move(x));
    velmora::Dispersions(one);
    return fapOf(fit(one));
}

// In each trial, seed 5000 + i draws B in [0.1, 0.8); seeds 31 i + 1 and 31 i + 2 build a
// one-process and a five-process problem with that B but different times and noise. Then each
// process of the pooled problem is also fitted alone.
int power(int trials) {
    constexpr int kPooled = 5;
    std::printf("Detection rate at FAP <= 0.01, %d trials each; 30 points per process at uneven times over 100,\n"
                "B drawn in [0.1, 0.8] (the band reaches about 0.95); 'any alone': at least one of the %d processes fitted by itself\n",
                trials, kPooled);
    std::printf("%-16s %12s %14s %14s %14s\n", "amplitude/noise", "one process", "5 pooled", "each alone", "any alone");
    for (const double ratio : {0.5, 0.75, 1.0, 1.5, 2.0}) {
        int single = 0, pooled = 0, eachAlone = 0, anyAlone = 0;
        for (int i = 0; i < trials; ++i) {
            std::mt19937_64 pick(5000 + static_cast<std::uint64_t>(i));
            Shape shape;
            shape.minPoints = shape.maxPoints = 30;
            shape.sampling = 1;
            shape.weightedShare = 0;
            shape.amplitude = ratio;
            shape.b = 0.1 + 0.7 * std::uniform_real_distribution<double>(0, 1)(pick);
            AnalysisState one = problemOf(shape, 31 * static_cast<std::uint64_t>(i) + 1);
            single += fapOf(fit(one)) <= 0.01;
            // Set only after the single problem is built, so only the second problem has five
            // processes.
            shape.processes = kPooled;
            AnalysisState many = problemOf(shape, 31 * static_cast<std::uint64_t>(i) + 2);
            pooled += fapOf(fit(many)) <= 0.01;
            bool any = false;
            for (int p = 1; p <= kPooled; ++p) {
                const bool found = aloneFap(many, p) <= 0.01;
                // eachAlone counts process fits, so it is divided by trials * kPooled; anyAlone
                // counts trials.
                eachAlone += found;
                any = any || found;
            }
            anyAlone += any;
        }
        std::printf("%-16.2f %12.3f %14.3f %14.3f %14.3f\n", ratio, static_cast<double>(single) / trials,
                    static_cast<double>(pooled) / trials, static_cast<double>(eachAlone) / (trials * kPooled),
                    static_cast<double>(anyAlone) / trials);
    }
    return 0;
}

// Per problem, one fit of 10 x 100 points with a sinusoid of amplitude 1 at B 0.7 is timed, and
// then 100 calls of significanceOf, whose time is averaged per call.
int cost(int problems) {
    using Clock = std::chrono::steady_clock;
    double fitSeconds = 0, fapSeconds = 0;
    for (int i = 0; i < problems; ++i) {
        Shape shape;
        shape.processes = 10;
        shape.minPoints = shape.maxPoints = 100;
        shape.weightedShare = 0;
        shape.amplitude = 1;
        shape.b = 0.7;
        AnalysisState s = problemOf(shape, 999 + static_cast<std::uint64_t>(i));
        const auto start = Clock::now();
        fit(s);
        const auto fitted = Clock::now();
        constexpr int kRepeats = 100;
        double sink = 0;
        for (int r = 0; r < kRepeats; ++r) sink += velmora::significanceOf(s, velmora::bandLimit(s, 0)).fap;
        const auto assessed = Clock::now();
        // Reading sink puts the repeated results to use; it prints only for a negative sum.
        if (sink < 0) std::printf("?");
        fitSeconds += std::chrono::duration<double>(fitted - start).count();
        fapSeconds += std::chrono::duration<double>(assessed - fitted).count() / kRepeats;
    }
    std::printf("10 x 100 points, %d fits (one thread): fit %.2f ms, analytic FAP and p-values %.4f ms (%.3f%% of a fit)\n",
                problems, 1e3 * fitSeconds / problems, 1e3 * fapSeconds / problems, 100 * fapSeconds / fitSeconds);
    Shape shape;
    shape.processes = 10;
    shape.minPoints = shape.maxPoints = 100;
    shape.weightedShare = 0;
    AnalysisState noise = problemOf(shape, 4321);
    // The noise problem is fitted before any clock starts, so the fit's time stays out of the
    // bootstrap's.
    fit(noise);
    // One thread first, then 0; for 0 the line reports hardware_concurrency as the thread count.
    for (const unsigned threads : {1U, 0U}) {
        const auto start = Clock::now();
        const double fap = velmora::bootstrapFap(noise, velmora::bandLimit(noise, 0), velmora::kBootstrapResamplings, 1, threads);
        std::printf("bootstrap of %d resamplings on 10 x 100 points of noise, %u thread(s): %.2f s (FAP %.3f)\n",
                    velmora::kBootstrapResamplings, threads == 0 ? std::thread::hardware_concurrency() : threads,
                    std::chrono::duration<double>(Clock::now() - start).count(), fap);
    }
    return 0;
}

// One line per case: "fap", points, band, time variance, deviation, our FAP, then the times; then
// "p", points, deviation, the F statistic and the amplitude's p-value.
int peerCases() {
    // 60 cases from seed 4242, cycling through the three samplings, each with 8 to 100 points.
    std::mt19937_64 random(4242);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 60; ++i) {
        const int n = 8 + static_cast<int>(unit(random) * 93);
        std::vector<double> t = timesOf(i % 3, n, random);
        double mean = 0, variance = 0;
        for (const double x : t) mean += x / n;
        for (const double x : t) variance += (x - mean) * (x - mean) / n;
        const double band = 3.14159 * (0.2 + 0.8 * unit(random));
        // Deviations spread over FAPs from about 1e-7 to 0.5.
        for (const double target : {1e-6, 1e-4, 1e-2, 0.1, 0.5}) {
            // Bisection over deviations in [0, 1], 100 halvings: a midpoint whose FAP exceeds the
            // target becomes the upper end. This treats the FAP as rising with the deviation and
            // lands on the deviation where it crosses the target.
            double low = 0, high = 1;
            for (int k = 0; k < 100; ++k) {
                const double mid = (low + high) / 2;
                (velmora::baluevFap(n, mid, variance, band) > target ? high : low) = mid;
            }
            const double d = (low + high) / 2;
            // %.17g prints each double with enough digits to be read back exactly.
            std::printf("fap %d %.17g %.17g %.17g %.17g", n, band, variance, d, velmora::baluevFap(n, d, variance, band));
            for (const double x : t) std::printf(" %.17g", x);
            std::printf("\n");
        }
    }
    for (const int n : {4, 5, 10, 33, 100, 1000}) {
        for (const double d : {1e-6, 0.01, 0.3, 0.7, 0.95, 0.999}) {
            std::printf("p %d %.17g %.17g %.17g\n", n, d, velmora::amplitudeF(n, d), velmora::amplitudePValue(n, d));
        }
    }
    return 0;
}

// The deepest minimum of the measure over the band, for noise on the shape's times.
double deepestMinimum(const velmora::testing::SignificanceShape& shape, std::mt19937_64& random) {
    std::normal_distribution<double> gauss;
    std::vector<velmora::ProcessObservations> processes;
    // The sentinels let the first process set both ends. front and back are taken as earliest and
    // latest, so each set of times must be ascending and non-empty.
    double first = 1e300, last = -1e300;
    for (const std::vector<double>& t : shape.times) {
        velmora::ProcessObservations observations;
        observations.times = t;
        for (std::size_t k = 0; k < t.size(); ++k) observations.values.push_back(gauss(random));
        first = std::min(first, t.front());
        last = std::max(last, t.back());
        processes.push_back(std::move(observations));
    }
    const velmora::ProjectedObjective g(processes);
    const velmora::Periodogram periodogram = velmora::periodogramOf(g, last - first, shape.band);
    // The result is the lower of the grid's lowest deviation and the first polished minimum's.
    double deepest = *std::min_element(periodogram.deviations.begin(), periodogram.deviations.end());
    const auto minima = velmora::periodogramMinima(g, periodogram);
    if (!minima.empty()) deepest = std::min(deepest, minima.front().deviation);
    return deepest;
}

// The committed table of the significance test: for every shape, the depths that noise reached
// with probabilities 0.2, 0.05 and 0.01 in `draws` simulations.
int table(int draws) {
    const auto shapes = velmora::testing::significanceShapes();
    std::printf("// %d simulations per shape (significance_bench --table %d)\n", draws, draws);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Seeds 2024 + i make each shape's table repeatable and independent of the other shapes.
        std::mt19937_64 random(2024 + i);
        std::vector<double> minima;
        for (int k = 0; k < draws; ++k) minima.push_back(deepestMinimum(shapes[i], random));
        std::sort(minima.begin(), minima.end());
        for (const double alpha : {0.2, 0.05, 0.01}) {
            // Minima are sorted with the deepest first, so with 20000 draws and alpha 0.01 the
            // index is 200: 200 simulated minima, 1%, lie deeper.
            const auto index = static_cast<std::size_t>(alpha * draws);
            std::vector<velmora::ProcessSample> samples;
            for (const std::vector<double>& t : shapes[i].times) {
                double mean = 0, variance = 0;
                for (const double x : t) mean += x / static_cast<double>(t.size());
                for (const double x : t) variance += (x - mean) * (x - mean) / static_cast<double>(t.size());
                // Each process contributes its point count, the shared depth and the population
                // variance of its times.
                samples.push_back({static_cast<int>(t.size()), minima[index], variance});
            }
            // The line is an initializer {shape, depth, alpha}, and its trailing comment holds the
            // analytic FAP at that depth, to set against alpha.
            std::printf("{%zu, %.6f, %.3f},  // analytic %.4f\n", i, minima[index], alpha,
                        velmora::analyticFap(samples, shapes[i].band));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The second argument is the count, at least 1; atoi reads text that is not a number as 0,
    // which then becomes 1.
    const auto count = [&](int fallback) { return argc > 2 ? std::max(1, std::atoi(argv[2])) : fallback; };
    if (argc > 1 && std::strcmp(argv[1], "--power") == 0) return power(count(200));
    if (argc > 1 && std::strcmp(argv[1], "--cost") == 0) return cost(count(20));
    if (argc > 1 && std::strcmp(argv[1], "--peer-cases") == 0) return peerCases();
    if (argc > 1 && std::strcmp(argv[1], "--table") == 0) return table(count(20000));
    // significance_bench PROBLEMS --processes K: every problem with K processes.
    const int processes = argc > 3 && std::strcmp(argv[2], "--processes") == 0 ? std::atoi(argv[3]) : 0;
    // 2000 problems by default; processes 0 draws 1 to 10 per problem.
    return calibration(argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000, processes);
}
