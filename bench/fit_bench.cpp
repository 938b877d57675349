// The search against its literal transcription (same draws, same result bits), and the search with
// its refinement, on the largest data and on a demonstration-sized set. Prints the speed ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fit/fit_cases.h"
#include "fit/literal_search.h"
#include "fit/search.h"

namespace {

using velmora::AnalysisState;

AnalysisState largestData() {
    AnalysisState s;
    velmora::testing::SinusoidSet shape;
    shape.processes = 10;
    shape.minPoints = shape.maxPoints = 100;
    velmora::testing::generate(s, shape, 3);
    return s;
}

AnalysisState demoData() {
    AnalysisState s;
    velmora::testing::generateDemo(s, 4);
    return s;
}

AnalysisState dataFor(int which) { return which == 0 ? largestData() : demoData(); }
const char* nameOf(int which) { return which == 0 ? "10x100" : "demo"; }

void BM_LiteralSearch(benchmark::State& state) {
    AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        velmora::Mt24RandomSource random(7);
        velmora::literal::MyBrain(s, random);
        benchmark::DoNotOptimize(s.FitDeviation);
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

void BM_Search(benchmark::State& state) {
    AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        velmora::Mt24RandomSource random(7);
        velmora::MyBrain(s, random, {.refine = false, .assess = false});
        benchmark::DoNotOptimize(s.FitDeviation);
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

void BM_SearchAndRefinement(benchmark::State& state) {
    AnalysisState s = dataFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        velmora::Mt24RandomSource random(7);
        velmora::MyBrain(s, random);
        benchmark::DoNotOptimize(s.FitDeviation);
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_LiteralSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAndRefinement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Wall-clock times of a few runs: the median and the quickest (the quietest moment of a shared
// machine).
struct Timing {
    double median = 0, best = 0;
};

template <typename Run>
Timing timeRuns(Run run, int repeats) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

void printSummary() {
    std::printf("\nwall-clock ms, median (quickest) of repeated runs; literal = one thread, as described;\n"
                "search = the search alone on all hardware threads; ratio of medians (of quickest); the\n"
                "default fit (search, periodogram, refinement, errors, alternatives, warnings) against\n"
                "the search alone (medians)\n");
    for (int which = 0; which <= 1; ++which) {
        const AnalysisState data = dataFor(which);
        AnalysisState a = data, b = data, c = data;
        const Timing literal = timeRuns([&] { velmora::Mt24RandomSource r(7); velmora::literal::MyBrain(a, r); }, 7);
        const Timing search = timeRuns([&] { velmora::Mt24RandomSource r(7); velmora::MyBrain(b, r, {.refine = false, .assess = false}); }, 21);
        const Timing refined = timeRuns([&] { velmora::Mt24RandomSource r(7); velmora::MyBrain(c, r); }, 21);
        std::printf("%-7s literal %8.2f (%7.2f)  search %7.2f (%6.2f)  ratio %5.1fx (%5.1fx)  "
                    "default fit %7.2f (%6.2f): %.2fx\n",
                    nameOf(which), literal.median, literal.best, search.median, search.best,
                    literal.median / search.median, literal.best / search.best, refined.median,
                    refined.best, refined.median / search.median);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
