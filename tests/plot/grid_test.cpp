#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "plot/grid.h"
#include "plot/scales.h"
#include "plot_state.h"
#include "recording_canvas.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testing::Call;
using testing::Op;
using testing::RecordingCanvas;
using testing::stateWith;

// Scales as MyScale leaves them, for one band over the whole frame.
AnalysisState scaledState(double left, double right, double bottom) {
    AnalysisState s = stateWith({left, right, bottom}, {{{0, 0}, {10, 1}}});
    MyScale(s);
    return s;
}

TEST(MyGrid, LabelsAreValuesCutToThreeDecimals) {
    // Band 0..100 for values 0..1 (YScale 90, YOffset 95): lines at 25, 50, 75 stand for
    // 0.7777..., 0.5 and 0.2222...; frame 0..110 for times 0..10: lines at 27, 54, 81.
    const AnalysisState s = scaledState(0, 110, 100);
    RecordingCanvas canvas;
    MyGrid(s, canvas);
    EXPECT_THAT(canvas.printed(), ElementsAre("0.777", "0.5", "0.222", " 2.2", " 4.9", " 7.6"));
}

TEST(MyGrid, QuartersOfAFractionalBandAreCutNotRounded) {
    // Three bands share a frame 440 high: each is 146.67 high, so the lines sit 36, 72 and 108 below
    // its top (146.67 / 4 cut to 36), not 37, 74 and 111.
    AnalysisState s = stateWith({100, 700, 440}, {{{0, 0}, {1, 1}}, {{0, 0}, {1, 2}}, {{0, 5}, {1, 3}}});
    MyScale(s);
    RecordingCanvas canvas;
    MyGrid(s, canvas);
    std::map<float, int> dotsPerRow;
    for (const Call& dot : canvas.only(Op::Point)) ++dotsPerRow[dot.a.y];
    for (int p = 1; p <= 3; ++p) {
        const double height = s.BandBottom(p) - s.BandTop(p);
        ASSERT_NE(height, std::floor(height)) << "band " << p;
        ASSERT_EQ(std::floor(height / 4), 36) << "band " << p;
        for (const int offset : {36, 72, 108}) {
            EXPECT_GT(dotsPerRow[static_cast<float>(s.BandTop(p) + offset)], 50) << "band " << p << " +" << offset;
        }
        for (const int offset : {37, 74, 111}) {
            // Only the three dotted verticals cross this row.
            EXPECT_LE(dotsPerRow[static_cast<float>(s.BandTop(p) + offset)], 3) << "band " << p << " +" << offset;
        }
    }
}

TEST(MyGrid, CutsTowardZeroAndHalvesWholeNumbers) {
    EXPECT_DOUBLE_EQ(cutToThreeDecimals(-0.0127), -0.012);
    EXPECT_DOUBLE_EQ(cutToThreeDecimals(0.7777), 0.777);
    EXPECT_EQ(cutToThreeDecimals(0), 0);
    const double halves[][2] = {{13, 6}, {31, 15}, {12.5, 6}, {13.5, 7}, {-13, -6}, {0, 0}};
    for (const auto& [a, half] : halves) EXPECT_EQ(halfOfWhole(a), half) << a;
}

TEST(MyGrid, ValueLabelBoxEndsAtItsTopLeftWhereTheTextStarts) {
    // PlotLeft 200 and a band from 0 to 200: the first horizontal line is at y = 50.
    const AnalysisState s = scaledState(200, 400, 200);
    RecordingCanvas canvas;  // text 30 x 13
    MyGrid(s, canvas);
    const std::vector<Call> boxes = canvas.only(Op::FillBox);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].a, (PointF{232, 56}));
    EXPECT_EQ(boxes[0].b, (PointF{201, 44}));
    EXPECT_EQ(boxes[0].colour, kWhite);
    EXPECT_EQ(canvas.only(Op::Print)[0].a, (PointF{201, 44}));
}

TEST(MyGrid, TimeLabelIsCentredUnderTheTopOfTheFrame) {
    // PlotLeft 0, PlotRight 400: gx = 100, the third vertical line is at x = 300.
    const AnalysisState s = scaledState(0, 400, 200);
    RecordingCanvas canvas;
    MyGrid(s, canvas);
    const std::vector<Call> boxes = canvas.only(Op::FillBox);
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[5].a, (PointF{315, 14}));
    EXPECT_EQ(boxes[5].b, (PointF{285, 1}));
    EXPECT_EQ(canvas.only(Op::Print)[5].a, (PointF{285, 1}));
}

TEST(MyGrid, DotsFallEveryThreePixelsOnQuarterLines) {
    // Frame 0..103: gx = 25 (rounded down); band 0..100: gy = 25.
    const AnalysisState s = scaledState(0, 103, 100);
    RecordingCanvas canvas;
    MyGrid(s, canvas);
    const std::vector<Call> dots = canvas.only(Op::Point);
    // Three vertical lines of y = 0, 3, ..., 99 then three horizontal ones of x = 0, 3, ..., 102.
    ASSERT_EQ(dots.size(), 3u * 34 + 3u * 35);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const Call& dot = dots[i];
        EXPECT_EQ(dot.colour, kGrey);
        if (i < 3 * 34) {
            EXPECT_EQ(dot.a.x, 25.0f * static_cast<float>(i / 34 + 1)) << i;
            EXPECT_EQ(dot.a.y, 3.0f * static_cast<float>(i % 34)) << i;
        } else {
            const std::size_t j = i - 3 * 34;
            EXPECT_EQ(dot.a.y, 25.0f * static_cast<float>(j / 35 + 1)) << i;
            EXPECT_EQ(dot.a.x, 3.0f * static_cast<float>(j % 35)) << i;
        }
    }
    // Each horizontal line is followed by its label before the next line starts.
    std::vector<Op> order;
    for (const Call& c : canvas.calls)
        if (c.op != Op::Point || order.empty() || order.back() != Op::Point) order.push_back(c.op);
    EXPECT_THAT(order, ElementsAre(Op::Point, Op::FillBox, Op::Print, Op::Point, Op::FillBox, Op::Print,
                                   Op::Point, Op::FillBox, Op::Print, Op::FillBox, Op::Print, Op::FillBox,
                                   Op::Print, Op::FillBox, Op::Print));
}

TEST(MyGrid, TenBandsGiveThirtyValueLabelsAndThreeTimeLabels) {
    std::vector<testing::Points> processes(10, testing::Points{{0, 0}, {1, 1}});
    AnalysisState s = stateWith({215, 750, 440}, processes);
    MyScale(s);
    RecordingCanvas canvas;
    MyGrid(s, canvas);
    EXPECT_EQ(canvas.printed().size(), 33u);
}

TEST(MyGrid, LabelsDrawnAgainShowTheMarkersUnderThemInGreyThenTheTextsAlone) {
    // Two bands with different value ranges, so a label drawn for the wrong band would show. The
    // third point of band 1, (0, 0.5), lands at (220, 110): under the middle value label's box.
    AnalysisState s = stateWith({215, 750, 440}, {{{0, 0}, {10, 1}, {0, 0.5}}, {{2, -300}, {7, 40}}});
    MyScale(s);
    RecordingCanvas grid;
    MyGrid(s, grid);
    RecordingCanvas again;
    redrawGridLabels(s, again);

    ASSERT_FALSE(again.calls.empty());
    const Call& marker = again.calls.front();
    EXPECT_EQ(marker.op, Op::Circle);
    EXPECT_EQ(marker.a, (PointF{220, 110}));
    EXPECT_EQ(marker.colour, kGrey);
    EXPECT_EQ(again.only(Op::Circle).size(), 1u) << "only the marker under a label";

    // Then no box, so what was drawn after the grid stays visible; the texts in the grid's places.
    const std::vector<Call> texts = grid.only(Op::Print);
    ASSERT_EQ(texts.size(), 9u);  // 6 value labels and 3 time labels
    ASSERT_EQ(again.calls.size(), 1 + texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Call& got = again.calls[i + 1];
        EXPECT_TRUE(got.op == Op::Print && got.a == texts[i].a && got.text == texts[i].text)
            << "call " << i << ": " << got.text << " at " << got.a.x << "," << got.a.y;
    }

    AnalysisState nothingLoaded;
    RecordingCanvas empty;
    redrawGridLabels(nothingLoaded, empty);
    EXPECT_TRUE(empty.calls.empty());
}

TEST(MyGrid, DegenerateScalesDrawNoLabelAndNoNonFiniteCoordinate) {
    // A frame exactly 10 pixels wide has XScale 0; a band exactly 10 high has YScale 0; a frame of
    // negative size draws no dots at all.
    AnalysisState s = stateWith({0, 10, 10}, {{{0, 0}, {1, 1}}});
    MyScale(s);
    ASSERT_EQ(s.XScale, 0);
    ASSERT_EQ(s.YScale(1), 0);
    RecordingCanvas canvas;
    MyGrid(s, canvas);
    EXPECT_TRUE(canvas.printed().empty());
    EXPECT_TRUE(canvas.only(Op::FillBox).empty());
    for (const Call& c : canvas.calls) EXPECT_TRUE(std::isfinite(c.a.x) && std::isfinite(c.a.y));

    AnalysisState inverted = stateWith({300, 100, -50}, {{{0, 0}, {1, 1}}});
    MyScale(inverted);
    RecordingCanvas nothing;
    MyGrid(inverted, nothing);
    EXPECT_TRUE(nothing.only(Op::Point).empty());
}

}  // namespace
}  // namespace velmora
