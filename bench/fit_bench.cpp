// The search against its literal transcription (same draws, same result bits), and the search with
// its refinement, on the largest data and on a demonstration-sized set. Prints the speed ratio.
// The largest data again with a far level (values + 1e6) and a far time origin (Unix seconds):
// the default fit must cost on them what it costs on the plain data.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "data/dispersions.h"
#include "fit/fit_cases.h"
#include "fit/literal_search.h"
#include "fit/periodogram.h"
#include "fit/search.h"

#include <Eigen/Dense>
#include <cmath>

namespace {

using velmora::AnalysisState;

// Ten processes of exactly 100 points each, generated from seed 3; the benchmarks with argument 0
// and every moved variant start from this set, so their timings compare the same underlying data.
AnalysisState largestData() {
    AnalysisState s;
    velmora::testing::SinusoidSet shape;
    shape.processes = 10;
    shape.minPoints = shape.maxPoints = 100;
    velmora::testing::generate(s, shape, 3);
    return s;
}

// A demonstration-sized set from seed 4, the benchmarks' argument 1.
AnalysisState demoData() {
    AnalysisState s;
    velmora::testing::generateDemo(s, 4);
    return s;
}

// Values + valueOffset, times * unit + timeOrigin.
AnalysisState moved(AnalysisState s, double valueOffset, double timeOrigin, double unit = 1) {
    // The state arrives by value, so the caller's copy is untouched. Each time is scaled before
    // the origin is added, so the unit stretches only the original spread: a time of 2 with unit
    // 86400 and origin 1.7e9 becomes 1.7e9 + 172800.
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            s.ObsValue(p, k) += valueOffset;
            s.ObsTime(p, k) = s.ObsTime(p, k) * unit + timeOrigin;
        }
    }
    // Recomputes the dispersions from the moved values and times, so the measure's per-process
    // scaling matches the data it is given.
    velmora::Dispersions(s);
    return s;
}

// The generated times are read as days, so the Unix-origin cases multiply them by this before
// adding 1.7e9.
constexpr double kSecondsPerDay = 86400;  // Unix times count seconds
// These double as benchmark arguments and as indexes into nameOf's table. They must stay the
// consecutive values 0 to 4, because DenseRange(kPlain, kBothFar) walks every integer between
// them.
constexpr int kPlain = 0, kDemo = 1, kFarLevel = 2, kFarOrigin = 3, kBothFar = 4;

// Any value other than 1 to 4 falls through to the plain largest data.
AnalysisState dataFor(int which) {
    switch (which) {
    case kDemo: return demoData();
    case kFarLevel: return moved(largestData(), 1e6, 0);
    case kFarOrigin: return moved(largestData(), 0, 1.7e9, kSecondsPerDay);
    case kBothFar: return moved(largestData(), 1e6, 1.7e9, kSecondsPerDay);
    default: return largestData();
    }
}
const char* nameOf(int which) {
    // The order of the names must follow the constants above, since the argument indexes this
    // array directly.
    constexpr const char* kNames[] = {"10x100", "demo", "10x100 y+1e6", "10x100 Unix s", "10x100 both"};
    return kNames[which];
}

void BM_LiteralSearch(benchmark::State& state) {
    AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        velmora::Mt24RandomSource random(7);
        // The random source is rebuilt with seed 7 on each iteration, so every run makes the same
        // draws. DoNotOptimize on FitDeviation keeps the fit's result from being discarded.
        velmora::literal::MyBrain(s, random);
        benchmark::DoNotOptimize(s.FitDeviation);
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

void BM_Search(benchmark::State& state) {
    AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        velmora::Mt24RandomSource random(7);
        // Refinement and assessment are off, so only the search is timed, the counterpart of the
        // literal transcription above.
        velmora::MyBrain(s, random, {.refine = false, .assess = false});
        benchmark::DoNotOptimize(s.FitDeviation);
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

void BM_SearchAndRefinement(benchmark::State& state) {
    AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        velmora::Mt24RandomSource random(7);
        // Default options (search, refinement and assessment), run on all five data sets, so the
        // moved sets can be compared with the plain one.
        velmora::MyBrain(s, random);
        benchmark::DoNotOptimize(s.FitDeviation);
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

// The periodogram on its grid against the plain way: at each frequency a fresh sine and cosine per
// point, the normal equations of every process and their solution.
std::vector<double> plainPeriodogram(const AnalysisState& s, const std::vector<double>& frequencies) {
    std::vector<double> deviations;
    deviations.reserve(frequencies.size());
    // For each frequency and process, the times are centred and the values de-meaned, then the 3x3
    // normal equations of the rows (1, sin, cos) are accumulated and solved by LDLT. The residual
    // sum of squares is squares minus beta·right, the least-squares identity that spares a second
    // pass over the points.
    for (const double b : frequencies) {
        double sum = 0;
        for (int p = 1; p <= s.ProcessCount; ++p) {
            const int n = s.PointCount(p);
            double centre = 0, mean = 0;
            for (int k = 1; k <= n; ++k) centre += s.ObsTime(p, k), mean += s.ObsValue(p, k);
            centre /= n, mean /= n;
            Eigen::Matrix3d gram = Eigen::Matrix3d::Zero();
            Eigen::Vector3d right = Eigen::Vector3d::Zero();
            double squares = 0;
            for (int k = 1; k <= n; ++k) {
                const double x = b * (s.ObsTime(p, k) - centre), y = s.ObsValue(p, k) - mean;
                const Eigen::Vector3d row(1, std::sin(x), std::cos(x));
                gram += row * row.transpose();
                right += y * row;
                squares += y * y;
            }
            const Eigen::Vector3d beta = gram.ldlt().solve(right);
            // Each process's residual is divided by its count and dispersion, then averaged over
            // processes: residual shares of 0.2 and 0.4 give 0.3.
            sum += (squares - beta.dot(right)) / n / s.Dispersion(p);
        }
        deviations.push_back(sum / s.ProcessCount);
    }
    return deviations;
}

void BM_Periodogram(benchmark::State& state) {
    const AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::computePeriodogram(s).deviations.data());
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

void BM_PlainPeriodogram(benchmark::State& state) {
    const AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    // The grid is taken from the fast periodogram outside the timed loop, so both versions
    // evaluate the same frequencies and only the plain computation is timed.
    const std::vector<double> grid = velmora::computePeriodogram(s).frequencies;
    for (auto _ : state) benchmark::DoNotOptimize(plainPeriodogram(s, grid).data());
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_Periodogram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPeriodogram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAndRefinement)->DenseRange(kPlain, kBothFar)->Unit(benchmark::kMillisecond);

// Wall-clock times of a few runs: the median and the quickest (the quietest moment of a shared
// machine).
struct Timing {
    double median = 0, best = 0, p90 = 0;
};

template <typename Run>
Timing timeRuns(Run run, int repeats) {
    // repeats must be at least 1, because the results index the sorted vector unconditionally.
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // After sorting, size/2 is the median (the upper middle for even counts), front the quickest
    // and size*9/10 the 90th percentile: with 21 runs these are indexes 10, 0 and 18, and with 3
    // runs 1, 0 and 2.
    return {times[times.size() / 2], times.front(), times[times.size() * 9 / 10]};
}

void printSummary() {
    std::printf("\nwall-clock ms, median (quickest) of repeated runs; literal = one thread, as described;\n"
                "search = the search alone on all hardware threads; ratio of medians (of quickest); the\n"
                "default fit (search, periodogram, refinement, errors, alternatives, warnings) against\n"
                "the search alone (medians)\n");
    for (int which = 0; which <= 1; ++which) {
        const AnalysisState data = dataFor(which);
        // Separate copies give each timed method its own state to write its fit into across its
        // repeats.
        AnalysisState a = data, b = data, c = data;
        const Timing literal = timeRuns([&] { velmora::Mt24RandomSource r(7); velmora::literal::MyBrain(a, r); }, 7);
        const Timing search = timeRuns([&] { velmora::Mt24RandomSource r(7); velmora::MyBrain(b, r, {.refine = false, .assess = false}); }, 21);
        const Timing refined = timeRuns([&] { velmora::Mt24RandomSource r(7); velmora::MyBrain(c, r); }, 21);
        std::printf("%-7s literal %8.2f (%7.2f)  search %7.2f (%6.2f)  ratio %5.1fx (%5.1fx)  "
                    "default fit %7.2f (%6.2f): %.2fx\n",
                    nameOf(which), literal.median, literal.best, search.median, search.best,
                    literal.median / search.median, literal.best / search.best, refined.median,
                    refined.best, refined.median / search.median);
        // Frequencies are taken once, outside the timing, for the plain version to reuse.
        const std::vector<double> grid = velmora::computePeriodogram(data).frequencies;
        const Timing fast = timeRuns([&] { benchmark::DoNotOptimize(velmora::computePeriodogram(data).deviations.data()); }, 21);
        const Timing plain = timeRuns([&] { benchmark::DoNotOptimize(plainPeriodogram(data, grid).data()); }, 7);
        std::printf("%-7s periodogram of %zu frequencies %7.3f (%6.3f)  plain per-frequency least squares %7.3f (%6.3f)  "
                    "%.1fx faster\n",
                    nameOf(which), grid.size(), fast.median, fast.best, plain.median, plain.best,
                    plain.median / fast.median);
    }
    std::printf("\nthe default fit on the largest data, moved; median (quickest) and 90th percentile of the\n"
                "runs, and the median against the plain data's\n");
    double plainMedian = 0;
    for (const int which : {kPlain, kFarLevel, kFarOrigin, kBothFar}) {
        const AnalysisState data = dataFor(which);
        AnalysisState s = data;
        // The state is reset to the input inside the lambda, so every run fits the same data, and
        // that copy counts in the measured time.
        const Timing fit = timeRuns([&] { s = data; velmora::Mt24RandomSource r(7); velmora::MyBrain(s, r); }, 21);
        // kPlain comes first in the list, so plainMedian is set before the moved sets' ratios
        // divide by it.
        if (which == kPlain) plainMedian = fit.median;
        std::printf("%-15s default fit %7.2f (%6.2f)  p90 %7.2f  %.2fx the plain data's\n", nameOf(which),
                    fit.median, fit.best, fit.p90, fit.median / plainMedian);
    }
    // Many sets, as a user's files come: a third of them with values + 1e6, times in days from 0, in
    // Julian days and in Unix seconds in turn. One fit each (the quickest of three), then the spread.
    constexpr int kSets = 24;
    std::vector<double> times;
    for (int i = 0; i < kSets; ++i) {
        constexpr double kOrigins[] = {0, 2451545, 1.7e9};
        AnalysisState data;
        velmora::testing::SinusoidSet shape;
        shape.processes = 10;
        shape.minPoints = shape.maxPoints = 100;
        velmora::testing::generate(data, shape, 100 + i);
        // The origin changes every three sets and cycles over days from 0, Julian days and Unix
        // seconds; within each three, the middle set gets values + 1e6. For i = 7 that gives
        // origin index 2, times scaled by 86400, and the value offset.
        const int origin = (i / 3) % 3;
        data = moved(data, i % 3 == 1 ? 1e6 : 0, kOrigins[origin], origin == 2 ? kSecondsPerDay : 1);
        AnalysisState s = data;
        // Each set keeps only the quickest of its three fits.
        times.push_back(timeRuns([&] { s = data; velmora::Mt24RandomSource r(7); velmora::MyBrain(s, r); }, 3).best);
    }
    std::sort(times.begin(), times.end());
    // With 24 sorted times, the median is index 12 and the 90th percentile index 21.
    std::printf("%d sets of 10 x 100, mixed levels and origins: default fit median %.2f  p90 %.2f  (%.2fx)  "
                "slowest %.2f\n",
                kSets, times[kSets / 2], times[kSets * 9 / 10], times[kSets * 9 / 10] / times[kSets / 2], times.back());
}

}  // namespace

int main(int argc, char** argv) {
    // Google Benchmark runs the registered benchmarks first, honouring its command-line flags, and
    // the hand-timed summary follows.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
