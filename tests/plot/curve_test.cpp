#include <gtest/gtest.h>

#include <cmath>

#include "plot/curve.h"
#include "plot/scales.h"
#include "plot_state.h"
#include "recording_canvas.h"

namespace velmora {
namespace {

using testing::Call;
using testing::Op;
using testing::RecordingCanvas;
using testing::stateWith;

// Times 0..10 on a frame from 0 to 110 (XScale 10), values 0..1 in each band.
AnalysisState fitted(int processes) {
    std::vector<testing::Points> data(static_cast<std::size_t>(processes), testing::Points{{0, 0}, {10, 1}});
    AnalysisState s = stateWith({0, 110, 100.0 * processes}, data);
    MyScale(s);
    for (int p = 1; p <= processes; ++p) {
        s.FitM(p) = 0.5;
        s.FitA(p) = 0.25 * p;
        s.FitC(p) = 0.3;
    }
    s.FitB = 0.7;
    return s;
}

TEST(MyGraph, OneSamplePerPixelColumnStartingWithAPoint) {
    const AnalysisState s = fitted(2);
    RecordingCanvas canvas;
    MyGraph(s, canvas);

    for (int p = 1; p <= 2; ++p) {
        // Each curve: a point at TimeMin, then a line for every t = 0, 0.1, ... reached by addition.
        const std::size_t first = static_cast<std::size_t>(p - 1) * 102;
        ASSERT_GT(canvas.calls.size(), first + 101);
        const Call& start = canvas.calls[first];
        EXPECT_EQ(start.op, Op::Point);
        EXPECT_EQ(start.colour, kBlue);
        const double f = 0.5 + 0.25 * p * std::sin(0.3);
        EXPECT_FLOAT_EQ(start.a.x, 5);
        EXPECT_FLOAT_EQ(start.a.y, static_cast<float>(s.YOffset(p) - s.YScale(p) * f));
        EXPECT_EQ(canvas.calls[first + 1].op, Op::Line);
        EXPECT_EQ(canvas.calls[first + 1].a, start.a);  // the first pass draws to the start itself
        EXPECT_EQ(canvas.calls[first + 1].b, start.a);
        EXPECT_NEAR(canvas.calls[first + 2].b.x, 6, 1e-4);
    }
    // t = 0, 0.1, ... by addition; the hundredth addition gives 9.99999999999998, still a sample.
    EXPECT_EQ(canvas.only(Op::Line).size(), 2u * 101);
    EXPECT_EQ(canvas.only(Op::Point).size(), 2u);
}

TEST(MyGraph, ZeroAmplitudeOrFrequencyIsAHorizontalLineAndIsNotClipped) {
    AnalysisState s = fitted(1);
    s.FitA(1) = 0;
    s.FitM(1) = 3;  // far above the band's value range
    RecordingCanvas canvas;
    MyGraph(s, canvas);
    for (const Call& c : canvas.only(Op::Line)) EXPECT_FLOAT_EQ(c.b.y, static_cast<float>(95 - 90 * 3));
}

TEST(MyGraph, DegenerateScalesStayBounded) {
    // XScale 0: no curve. Negative XScale: the start point only.
    AnalysisState flat = fitted(1);
    flat.XScale = 0;
    RecordingCanvas none;
    MyGraph(flat, none);
    EXPECT_TRUE(none.calls.empty());

    AnalysisState mirrored = fitted(1);
    mirrored.XScale = -10;
    RecordingCanvas startOnly;
    MyGraph(mirrored, startOnly);
    EXPECT_EQ(startOnly.calls.size(), 1u);

    // Times so large that adding one pixel's step no longer changes t: the loop ends at once.
    AnalysisState huge = fitted(1);
    huge.TimeMin = 1e20;
    huge.TimeMax = 2e20;
    RecordingCanvas bounded;
    MyGraph(huge, bounded);
    EXPECT_LE(bounded.calls.size(), 2u);
}

// Any model's curves are sampled as the fit's: the same columns, each process's own values.
TEST(MyGraph, AModelsCurvesFollowItsValuesInTheSameColumns) {
    const AnalysisState s = fitted(2);
    RecordingCanvas single;
    MyGraph(s, single);
    RecordingCanvas model;
    MyGraph(s, model, [&s](int p, double t) { return s.FitM(p) + s.FitA(p) * std::sin(s.FitB * t + s.FitC(p)) + p * 0.1 * t; });
    ASSERT_EQ(model.calls.size(), single.calls.size());
    for (std::size_t i = 0; i < model.calls.size(); ++i) {
        const Call& c = model.calls[i];
        EXPECT_EQ(c.op, single.calls[i].op);
        EXPECT_EQ(c.colour, kBlue);
        const PointF at = c.op == Op::Point ? c.a : c.b;
        const PointF fit = c.op == Op::Point ? single.calls[i].a : single.calls[i].b;
        EXPECT_FLOAT_EQ(at.x, fit.x);
        const int p = i < model.calls.size() / 2 ? 1 : 2;
        const double t = (at.x - s.XOffset) / s.XScale;
        EXPECT_NEAR(at.y, fit.y - s.YScale(p) * p * 0.1 * t, 1e-3) << i;
    }
}

}  // namespace
}  // namespace velmora
