/*
 * Checks MyScale on states built by stateWith. The frame is split into equal bands in process
 * order. Times and each band's values are mapped five pixels inside the frame and the band. Equal
 * data are widened into a range, and only counted observations widen it. Infinite ranges leave a
 * zero scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plot/scales.h"
#include "plot_state.h"

namespace velmora {
namespace {

using testing::Frame;
using testing::stateWith;

TEST(MyScale, BandsTileTheFrameInProcessOrder) {
    // Three processes in a frame 300 high give three bands of 100 each, with process 1 on top.
    AnalysisState s = stateWith({0, 110, 300}, {{{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}});
    MyScale(s);
    const double expected[][2] = {{0, 100}, {100, 200}, {200, 300}};
    for (int p = 1; p <= 3; ++p) {
        EXPECT_DOUBLE_EQ(s.BandTop(p), expected[p - 1][0]) << p;
        EXPECT_DOUBLE_EQ(s.BandBottom(p), expected[p - 1][1]) << p;
    }

    AnalysisState one = stateWith({215, 750, 440}, {{{0, 0}, {1, 1}}});
    MyScale(one);
    EXPECT_EQ(one.BandTop(1), 0);
    EXPECT_EQ(one.BandBottom(1), 440);
    EXPECT_EQ(one.PlotLeft, 215);
    EXPECT_EQ(one.PlotRight, 750);
}

TEST(MyScale, MapsTheRangesFivePixelsInsideFrameAndBand) {
    // Times 0..10 on a frame from 0 to 110; values 0..1 in a band from 0 to 100.
    AnalysisState s = stateWith({0, 110, 100}, {{{0, 0}, {10, 1}, {4, 0.25}}});
    // XScale = (110 - 2 * 5) / (10 - 0) = 10 and XOffset = 0 + 5; YScale = (100 - 10) / 1 = 90 and
    // YOffset = 100 - 5.
    MyScale(s);
    EXPECT_DOUBLE_EQ(s.XScale, 10);
    EXPECT_DOUBLE_EQ(s.XOffset, 5);
    EXPECT_DOUBLE_EQ(s.YScale(1), 90);
    EXPECT_DOUBLE_EQ(s.YOffset(1), 95);
    EXPECT_DOUBLE_EQ(s.XOffset + s.XScale * 10, 105);
    EXPECT_DOUBLE_EQ(s.YOffset(1) - s.YScale(1) * 1, 5);
}

TEST(MyScale, EqualDataLandOnTheMiddleOfTheInnerArea) {
    // Ordinary equal data get the absolute widening; beyond 2^30 that is lost to rounding and the
    // range is opened relative to the data instead, so no scale is ever 0 or infinite.
    for (const double level : {3.0, 0.0, -7.5, 3e9, -1e300}) {
        AnalysisState s = stateWith({0, 110, 100}, {{{level, level}, {level, level}}});
        MyScale(s);
        EXPECT_LT(s.TimeMin, s.TimeMax) << level;
        EXPECT_LT(s.ValueMin(1), s.ValueMax(1)) << level;
        EXPECT_TRUE(std::isfinite(s.XScale) && s.XScale > 0) << level;
        EXPECT_TRUE(std::isfinite(s.YScale(1)) && s.YScale(1) > 0) << level;
        // The middle of the inner area is x = 55 for a frame from 0 to 110 and y = 50 for a band
        // from 0 to 100.
        EXPECT_NEAR(s.XOffset + s.XScale * level, 55, 1e-3) << level;
        EXPECT_NEAR(s.YOffset(1) - s.YScale(1) * level, 50, 1e-3) << level;
    }
    AnalysisState s = stateWith({0, 110, 100}, {{{2, 5}, {2, 5}}});
    MyScale(s);
    // Ordinary equal data are opened by 1E-07 on each side.
    EXPECT_DOUBLE_EQ(s.TimeMin, 2 - 1E-07);
    EXPECT_DOUBLE_EQ(s.ValueMax(1), 5 + 1E-07);
}

TEST(MyScale, LeftoverEntriesDoNotWidenTheRanges) {
    AnalysisState s = stateWith({0, 110, 100}, {{{0, 0}, {10, 1}}, {{0, 0}, {10, 1}}});
    s.ObsTime(1, 3) = 1000;  // beyond PointCount(1)
    s.ObsValue(1, 3) = -1000;
    s.ObsTime(3, 1) = -1000;  // beyond ProcessCount
    // Kept at 2, so the entry written for process 3 lies outside the counted processes.
    s.ProcessCount = 2;
    MyScale(s);
    EXPECT_EQ(s.TimeMin, 0);
    EXPECT_EQ(s.TimeMax, 10);
    EXPECT_EQ(s.ValueMin(1), 0);
}

TEST(MyScale, NonFiniteDataGiveAZeroScaleNotADivision) {
    AnalysisState s = stateWith({0, 110, 100}, {{{0, -INFINITY}, {1, INFINITY}}});
    MyScale(s);
    // Values from -infinity to +infinity give YScale 0 instead of a division by an infinite range,
    // and the band's middle, 50, becomes YOffset. Times 0..1 still give XScale (110 - 10) / 1 =
    // 100.
    EXPECT_EQ(s.YScale(1), 0);
    EXPECT_DOUBLE_EQ(s.YOffset(1), 50);
    EXPECT_DOUBLE_EQ(s.XScale, 100);
}

}  // namespace
}  // namespace velmora
