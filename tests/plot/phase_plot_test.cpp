// The plot folded on the fitted period, checked on a recording canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plot/diagram.h"
#include "plot/phase_plot.h"
#include "plot_state.h"
#include "recording_canvas.h"

namespace velmora {
namespace {

using testing::Call;
using testing::Op;
using testing::RecordingCanvas;

// Two processes sampled exactly on their fitted curves over several cycles, at uneven times, with
// phases that put the rising zero crossing away from t = 0.
AnalysisState onTheirCurves() {
    std::vector<testing::Points> data(2);
    const double m[] = {5, -1}, a[] = {2, 0.5}, c[] = {1.1, 4.0};
    constexpr double b = 0.9;
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 40; ++k) {
            const double t = 3.7 + 0.61 * k + 0.13 * std::sin(k * 1.3);
            data[p].push_back({t, m[p] + a[p] * std::sin(b * t + c[p])});
        }
    }
    AnalysisState s = testing::stateWith({20, 620, 400}, data);
    s.FitB = b;
    for (int p = 1; p <= 2; ++p) s.FitM(p) = m[p - 1], s.FitA(p) = a[p - 1], s.FitC(p) = c[p - 1];
    return s;
}

// The curve's y at x, from its polyline of one process (lines in drawing order between two points).
double curveYAt(const std::vector<Call>& lines, double x) {
    for (const Call& line : lines) {
        const double x0 = line.a.x, x1 = line.b.x;
        if (x0 <= x && x <= x1 && x1 > x0) return line.a.y + (line.b.y - line.a.y) * (x - x0) / (x1 - x0);
    }
    return NAN;
}

TEST(MyPhasePlot, PointsOnTheirCurvesLieOnTheDrawnCycle) {
    AnalysisState s = onTheirCurves();
    RecordingCanvas canvas;
    MyPhasePlot(s, canvas);

    // The phase axis: 0 five pixels inside the left edge, 1 five pixels inside the right one.
    EXPECT_EQ(s.XOffset, 25);
    EXPECT_EQ(s.XScale, 590);

    // Curves: per band a point at phase 0, then one line per pixel column, all blue.
    std::vector<std::vector<Call>> curves;
    for (const Call& call : canvas.calls) {
        if (call.colour != kBlue) continue;
        if (call.op == Op::Point) curves.emplace_back();
        else if (call.op == Op::Line && !curves.empty()) curves.back().push_back(call);
    }
    ASSERT_EQ(curves.size(), 2u);
    for (const auto& lines : curves) {
        ASSERT_GE(lines.size(), 590u);
        EXPECT_FLOAT_EQ(lines.front().a.x, 25);
        EXPECT_NEAR(lines.back().b.x, 615, 1.0);
    }

    // Markers: every observation once, in stored order, on its own band's curve.
    std::vector<Call> markers;  // black; those under a label are drawn again in grey
    for (const Call& c : canvas.only(Op::Circle))
        if (c.colour == kBlack) markers.push_back(c);
    ASSERT_EQ(markers.size(), 80u);
    for (int p = 1; p <= 2; ++p) {
        for (int k = 1; k <= 40; ++k) {
            const Call& marker = markers[static_cast<std::size_t>((p - 1) * 40 + k - 1)];
            EXPECT_GE(marker.a.x, 25);
            EXPECT_LE(marker.a.x, 615);
            EXPECT_GT(marker.a.y, s.BandTop(p));
            EXPECT_LT(marker.a.y, s.BandBottom(p));
            EXPECT_NEAR(marker.a.y, curveYAt(curves[p - 1], marker.a.x), 0.5) << "process " << p << " point " << k;
        }
    }
}

TEST(MyPhasePlot, PhaseZeroIsWhereTheFittedCurveRisesThroughItsLevel) {
    AnalysisState s = onTheirCurves();
    const double rising = (2 * std::numbers::pi - s.FitC(1)) / s.FitB;  // B t + C = 2 pi
    EXPECT_NEAR(phaseOf(s, 1, rising + 1e-9), 0, 1e-8);
    EXPECT_NEAR(phaseOf(s, 1, rising + 0.25 * 2 * std::numbers::pi / s.FitB), 0.25, 1e-12);
    EXPECT_NEAR(phaseOf(s, 1, rising - 1e-9), 1, 1e-8);
    for (const double t : {-1e6, -3.0, 0.0, 1e-300, 7.5, 1e9}) {
        const double phase = phaseOf(s, 2, t);
        EXPECT_GE(phase, 0) << t;
        EXPECT_LT(phase, 1) << t;
    }
}

TEST(MyPhasePlot, GridIsLabelledInPhaseAndDrawnOverTheCurves) {
    AnalysisState s = onTheirCurves();
    RecordingCanvas canvas;
    MyPhasePlot(s, canvas);
    // Time labels sit at quarters of the plot width: (x - 25) / 590 cut to three decimals.
    const std::vector<std::string> printed = canvas.printed();
    ASSERT_GE(printed.size(), 6u);
    const std::vector<std::string> lastThree(printed.end() - 3, printed.end());
    EXPECT_EQ(lastThree, (std::vector<std::string>{"0.245", "0.5", "0.754"}));
    // The last drawing is a label, never a curve or marker over it.
    EXPECT_EQ(canvas.calls.back().op, Op::Print);
}

TEST(MyPhasePlot, WithoutAFrequencyItDrawsTheObservationsOverTime) {
    for (const double b : {0.0, -0.5, std::nan(""), HUGE_VAL}) {
        AnalysisState folded = onTheirCurves();
        folded.FitB = b;
        AnalysisState plain = folded;
        RecordingCanvas phaseCanvas, diagramCanvas;
        MyPhasePlot(folded, phaseCanvas);
        MyDiagram(plain, diagramCanvas);
        EXPECT_TRUE(phaseCanvas.only(Op::Line).empty()) << b;
        const auto timeMarkers = diagramCanvas.only(Op::Circle);
        std::vector<Call> phaseMarkers;
        for (const Call& c : phaseCanvas.only(Op::Circle))
            if (c.colour == kBlack) phaseMarkers.push_back(c);
        ASSERT_EQ(phaseMarkers.size(), timeMarkers.size());
        for (std::size_t i = 0; i < phaseMarkers.size(); ++i) EXPECT_EQ(phaseMarkers[i].a, timeMarkers[i].a);
        EXPECT_EQ(phaseCanvas.calls.back().op, Op::Print) << "the label texts over all";
    }
}

}  // namespace
}  // namespace velmora
