// The periodogram's picture: the fitted frequency's line where the frequency axis puts it.

#include <gtest/gtest.h>

#include <vector>

#include "plot/periodogram_plot.h"
#include "recording_canvas.h"

namespace velmora {
namespace {

using testing::Call;
using testing::Op;

std::vector<Call> blueLines(const testing::RecordingCanvas& canvas) {
    std::vector<Call> lines;
    for (const Call& c : canvas.only(Op::Line))
        if (c.colour == kBlue) lines.push_back(c);
    return lines;
}

TEST(PeriodogramPicture, TheFittedLineStandsUprightAtTheFittedFrequency) {
    Periodogram periodogram;
    for (int i = 1; i <= 40; ++i) {
        periodogram.frequencies.push_back(0.1 * i);
        periodogram.deviations.push_back(0.3 + 0.2 * ((i * 7) % 5));
    }
    const double fittedB = 1.3;  // a third of the way up a band that ends at 4
    testing::RecordingCanvas canvas;
    drawPeriodogram(canvas, 640, 360, periodogram, {}, fittedB);

    const std::vector<Call> frames = canvas.only(Op::Box);
    ASSERT_EQ(frames.size(), 1u);
    const PointF topLeft = frames[0].a, bottomRight = frames[0].b;
    const std::vector<Call> lines = blueLines(canvas);
    ASSERT_EQ(lines.size(), 1u);
    const float x = topLeft.x + (bottomRight.x - topLeft.x) * static_cast<float>(fittedB / 4);
    EXPECT_NEAR(lines[0].a.x, x, 0.01);
    EXPECT_NEAR(lines[0].b.x, x, 0.01);
    // From the frequency axis up to the highest deviation drawn, the frame's top.
    EXPECT_NEAR(lines[0].a.y, bottomRight.y, 0.01);
    EXPECT_NEAR(lines[0].b.y, topLeft.y, 0.01);

    // A frequency beyond the band has no line.
    testing::RecordingCanvas beyond;
    drawPeriodogram(beyond, 640, 360, periodogram, {}, 4.5);
    EXPECT_TRUE(blueLines(beyond).empty());
}

}  // namespace
}  // namespace velmora
