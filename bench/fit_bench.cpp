// The search against its literal transcription (same draws, same result bits), and the refinement
// on its own, on the largest data and on a demonstration-sized set. Prints the speed ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "fit/fit_cases.h"
#include "fit/literal_search.h"
#include "fit/refine.h"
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
        velmora::MyBrain(s, random, {.refine = false});
        benchmark::DoNotOptimize(s.FitDeviation);
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

void BM_Refinement(benchmark::State& state) {
    AnalysisState searched = dataFor(static_cast<int>(state.range(0)));
    velmora::Mt24RandomSource random(7);
    velmora::MyBrain(searched, random, {.refine = false});
    for (auto _ : state) {
        AnalysisState s = searched;
        benchmark::DoNotOptimize(velmora::refineFit(s));
    }
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_LiteralSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refinement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Median of a few timed runs, for the summary lines.
template <typename Run>
double medianMs(Run run, int repeats) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printSummary() {
    for (int which = 0; which <= 1; ++which) {
        const AnalysisState data = dataFor(which);
        AnalysisState a = data, b = data, searched = data;
        const double literalMs = medianMs([&] { velmora::Mt24RandomSource r(7); velmora::literal::MyBrain(a, r); }, 5);
        const double searchMs = medianMs([&] { velmora::Mt24RandomSource r(7); velmora::MyBrain(b, r, {.refine = false}); }, 9);
        velmora::Mt24RandomSource r(7);
        velmora::MyBrain(searched, r, {.refine = false});
        const double refineMs = medianMs([&] { AnalysisState s = searched; velmora::refineFit(s); }, 9);
        std::printf("%-7s literal %8.2f ms  search %7.2f ms  ratio %5.1fx  refinement %6.2f ms (+%.0f%% of the search)\n",
                    nameOf(which), literalMs, searchMs, literalMs / searchMs, refineMs, 100 * refineMs / searchMs);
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
