#include <gtest/gtest.h>

#include <algorithm>

#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot_state.h"
#include "recording_canvas.h"

namespace velmora {
namespace {

using testing::Call;
using testing::Op;
using testing::RecordingCanvas;
using testing::stateWith;

TEST(MyFrame, ClearsThenPaintsAWhiteAreaWithABlackBorder) {
    const AnalysisState s = stateWith({215, 750, 440}, {});
    RecordingCanvas canvas;
    canvas.point({3, 4}, kBlue);
    MyFrame(s, canvas);
    ASSERT_EQ(canvas.calls.size(), 4u);
    EXPECT_EQ(canvas.calls[1].op, Op::Clear);
    EXPECT_EQ(canvas.calls[2].op, Op::FillBox);
    EXPECT_EQ(canvas.calls[2].colour, kWhite);
    EXPECT_EQ(canvas.calls[3].op, Op::Box);
    EXPECT_EQ(canvas.calls[3].colour, kBlack);
    for (const std::size_t i : {2u, 3u}) {
        EXPECT_EQ(canvas.calls[i].a, (PointF{215, 0}));
        EXPECT_EQ(canvas.calls[i].b, (PointF{750, 440}));
    }
    EXPECT_EQ(canvas.currentPoint(), (PointF{750, 440}));
}

TEST(MyDiagram, ExtremePointsLieFivePixelsInsideTheirBandAndTheFrame) {
    // Two processes in stored (not time) order; the second has a single value.
    AnalysisState s = stateWith({215, 750, 440}, {{{3, 2}, {-1, 8}, {9, -4}}, {{0, 6}, {4, 6}}});
    RecordingCanvas canvas;
    MyDiagram(s, canvas);

    const std::vector<Call> circles = canvas.only(Op::Circle);
    ASSERT_EQ(circles.size(), 5u);
    for (const Call& c : circles) {
        EXPECT_EQ(c.radius, 2);
        EXPECT_EQ(c.colour, kBlack);
    }
    EXPECT_FLOAT_EQ(circles[1].a.x, 220);  // earliest time: PlotLeft + 5
    EXPECT_FLOAT_EQ(circles[2].a.x, 745);  // latest time: PlotRight - 5
    EXPECT_FLOAT_EQ(circles[1].a.y, 5);    // highest value of band 1 (0..220): its top + 5
    EXPECT_FLOAT_EQ(circles[2].a.y, 215);  // lowest: its bottom - 5
    EXPECT_FLOAT_EQ(circles[3].a.y, 330);  // equal values: middle of band 2 (220..440)
    EXPECT_FLOAT_EQ(circles[4].a.y, 330);
    EXPECT_FLOAT_EQ(circles[3].a.x, 220 + 525.0f / 10 * 1);

    // All markers first, then one outline per band, sharing the inner edge.
    const std::size_t lastCircle = 4;
    ASSERT_EQ(canvas.calls.size(), 7u);
    EXPECT_EQ(canvas.calls[lastCircle].op, Op::Circle);
    EXPECT_EQ(canvas.calls[5].op, Op::Box);
    EXPECT_EQ(canvas.calls[5].a, (PointF{215, 0}));
    EXPECT_EQ(canvas.calls[5].b, (PointF{750, 220}));
    EXPECT_EQ(canvas.calls[6].a, (PointF{215, 220}));
    EXPECT_EQ(canvas.calls[6].b, (PointF{750, 440}));}

}  // namespace
}  // namespace velmora
