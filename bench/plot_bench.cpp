// A redraw of the window's plot at its starting size on the QImage canvas it shows: frame,
// observation markers, grid and the grid's labels drawn again over the markers, as the window draws
// after a load, a resize or an expose. 1 process of 10^5 uneven points and 10 processes of 10^4.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <random>
#include <vector>

#include "core/analysis_state.h"
#include "core/layout.h"
#include "platform/image_canvas.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"

namespace {

using velmora::AnalysisState;

constexpr int kClientWidth = 751;
constexpr int kClientHeight = 541;

// Uneven times (gaps drawn from an exponential law) and a noisy sinusoid per process.
AnalysisState largeData(int processes, int points) {
    AnalysisState s;
    s.sizeForProcesses(processes);
    s.ProcessCount = processes;
    std::mt19937_64 random(11);
    std::exponential_distribution<double> gap(1.0);
    std::normal_distribution<double> noise(0, 0.3);
    for (int p = 1; p <= processes; ++p) {
        std::vector<double> t(static_cast<std::size_t>(points));
        std::vector<double> x(t.size());
        double now = 0;
        for (std::size_t k = 0; k < t.size(); ++k) {
            now += gap(random);
            t[k] = now;
            x[k] = 10 * p + 2 * std::sin(0.05 * now + p) + noise(random);
        }
        s.PointCount(p) = points;
        s.ObsTime.adoptRow(p, std::move(t));
        s.ObsValue.adoptRow(p, std::move(x));
    }
    velmora::LayoutInput input;
    input.clientWidth = kClientWidth;
    input.clientHeight = kClientHeight;
    input.outerWidthTwips = kClientWidth * input.twipsPerPixel;
    input.outerHeightTwips = kClientHeight * input.twipsPerPixel;
    velmora::MyInit(s, input);
    return s;
}

void redraw(benchmark::State& state) {
    AnalysisState s = largeData(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    velmora::ImageCanvas canvas(QSize(kClientWidth, kClientHeight));
    for (auto _ : state) {
        velmora::MyFrame(s, canvas);
        velmora::MyDiagram(s, canvas);
        velmora::MyGrid(s, canvas);
        velmora::redrawGridLabels(s, canvas);
        benchmark::DoNotOptimize(canvas.image().constBits());
    }
    state.counters["points"] = static_cast<double>(state.range(0) * state.range(1));
}
BENCHMARK(redraw)->Args({1, 100'000})->Args({10, 10'000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The canvas takes its font and colours from the platform: no display is needed for them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
