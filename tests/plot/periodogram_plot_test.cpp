// The periodogram's picture: the fitted frequency's line where the frequency axis puts it.

#include <gtest/gtest.h>

#include <cmath>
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

TEST(PeriodogramPicture, FalseAlarmLevelsAreDashedAcrossAtTheirDepth) {
    Periodogram periodogram;
    for (int i = 1; i <= 40; ++i) {
        periodogram.frequencies.push_back(0.1 * i);
        periodogram.deviations.push_back(0.5 + 0.5 * ((i * 7) % 5) / 4.0);  // up to 1
    }
    const std::vector<double> levels = {0.75, 0.5, 0.25};
    testing::RecordingCanvas canvas;
    drawPeriodogram(canvas, 640, 360, periodogram, {}, 0, Language::Russian, levels);
    const Call frame = canvas.only(Op::Box).at(0);
    for (const double level : levels) {
        const float y = frame.b.y - (frame.b.y - frame.a.y) * static_cast<float>(level);
        std::vector<Call> dashes;
        for (const Call& c : canvas.only(Op::Line)) {
            if (c.colour == kGrey && std::fabs(c.a.y - y) < 0.01F && std::fabs(c.b.y - y) < 0.01F) dashes.push_back(c);
        }
        // Many short pieces with gaps between them, from one side of the frame to the other.
        ASSERT_GT(dashes.size(), 20u) << level;
        EXPECT_LT(dashes.front().a.x - frame.a.x, kDash + kDashGap);
        EXPECT_LT(frame.b.x - dashes.back().b.x, kDash + kDashGap);
        for (std::size_t i = 1; i < dashes.size(); ++i) EXPECT_GT(dashes[i].a.x - dashes[i - 1].b.x, 1.0F);
    }
    // Without levels, nothing grey is drawn.
    testing::RecordingCanvas plain;
    drawPeriodogram(plain, 640, 360, periodogram, {}, 0);
    for (const Call& c : plain.only(Op::Line)) EXPECT_NE(c.colour, kGrey);
}

}  // namespace
}  // namespace velmora
