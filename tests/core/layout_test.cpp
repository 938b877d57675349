/*
 * Drives MyInit, which turns the window measurements in a LayoutInput into a WindowLayout of
 * control rectangles. It also writes the plotting frame's edges into the AnalysisState it is
 * given. The tests check the layout of a 751x541 client area and which outer sizes below the
 * 5678-twip minimum grow. They also check how extra rows and columns are shared, and that a zero
 * client area leaves the previous frame in place.
 */
#include <gtest/gtest.h>

#include "core/layout.h"

namespace velmora {
namespace {

// Describes a 12000x9000-twip window at 15 twips a pixel, with 65-pixel command buttons and a
// 21-pixel drive list; only the client size varies.
LayoutInput standardWindow(int clientWidth, int clientHeight) {
    LayoutInput in;
    in.outerWidthTwips = 12000;
    in.outerHeightTwips = 9000;
    in.twipsPerPixel = 15;
    in.clientWidth = clientWidth;
    in.clientHeight = clientHeight;
    in.commandWidth = 65;
    in.commandHeight = 65;
    in.driveHeight = 21;
    return in;
}

// The expected rectangles keep 5-pixel gaps. The list column is three buttons and two gaps wide,
// 205 pixels. The two lists share the 430 rows between y = 101 and the 5-pixel bottom margin, 215
// each. The frame starts right of the list column's gap, ends at the last pixel column and stops 5
// pixels above the text box.
TEST(MyInit, LaysOutTheCreatedWindow) {
    AnalysisState s;
    const WindowLayout layout = MyInit(s, standardWindow(751, 541));

    EXPECT_EQ(layout.command1, (ControlGeometry{5, 5, 65, 65, true}));
    EXPECT_EQ(layout.command2, (ControlGeometry{75, 5, 65, 65, false}));
    EXPECT_EQ(layout.command3, (ControlGeometry{145, 5, 65, 30, false}));
    EXPECT_EQ(layout.command4, (ControlGeometry{145, 40, 65, 30, false}));
    EXPECT_EQ(layout.drive1, (ControlGeometry{5, 75, 205, 21, true}));
    EXPECT_EQ(layout.dir1, (ControlGeometry{5, 101, 205, 215, true}));
    EXPECT_EQ(layout.file1, (ControlGeometry{5, 321, 205, 215, true}));
    EXPECT_EQ(layout.text1, (ControlGeometry{215, 445, 535, 95, true}));
    EXPECT_EQ(s.FrameLeft, 215);
    EXPECT_EQ(s.FrameTop, 0);
    EXPECT_EQ(s.FrameRight, 750);
    EXPECT_EQ(s.FrameBottom, 440);
    EXPECT_FALSE(layout.outerWidth);
    EXPECT_FALSE(layout.outerHeight);
    EXPECT_FALSE(layout.clientEmpty);
}

TEST(MyInit, GrowsOnlyTheDirectionsBelowTheMinimum) {
    struct Case {
        double width, height;
        bool widthGrows, heightGrows;
    };
    const Case cases[] = {
        {5000, 9000, true, false}, {9000, 5677, false, true}, {100, 100, true, true}, {5678, 5678, false, false}};
    for (const Case& c : cases) {
        LayoutInput in = standardWindow(751, 541);
        in.outerWidthTwips = c.width;
        in.outerHeightTwips = c.height;
        AnalysisState s;
        const WindowLayout layout = MyInit(s, in);
        EXPECT_EQ(layout.outerWidth.has_value(), c.widthGrows) << c.width;
        EXPECT_EQ(layout.outerHeight.has_value(), c.heightGrows) << c.height;
        for (const auto& grown : {layout.outerWidth, layout.outerHeight}) {
            if (!grown) continue;
            EXPECT_EQ(grown->twips, 5678);
            // 378.5 pixels at 15 twips a pixel: 379 whole pixels reach the minimum, 378 would not.
            EXPECT_EQ(grown->pixels, 379);
        }
    }
}

TEST(MyInit, TallerAndWiderWindowsGrowTheListsFrameAndTextOnly) {
    AnalysisState s;
    // 542 rows: 431 left for the two lists, so File1 is one pixel higher than Dir1.
    const WindowLayout odd = MyInit(s, standardWindow(900, 542));
    EXPECT_EQ(odd.dir1, (ControlGeometry{5, 101, 205, 215, true}));
    EXPECT_EQ(odd.file1, (ControlGeometry{5, 321, 205, 216, true}));
    EXPECT_EQ(odd.text1, (ControlGeometry{215, 446, 684, 95, true}));
    EXPECT_EQ(odd.drive1.width, 205);
    EXPECT_EQ(s.FrameRight, 899);
    EXPECT_EQ(s.FrameBottom, 441);
}

TEST(MyInit, AMinimisedWindowKeepsTheLastFrame) {
    AnalysisState s;
    MyInit(s, standardWindow(751, 541));
    // The minimised call must not overwrite the frame set by the first call.
    const WindowLayout minimised = MyInit(s, standardWindow(0, 0));
    EXPECT_TRUE(minimised.clientEmpty);
    EXPECT_EQ(s.FrameRight, 750);
    EXPECT_EQ(s.FrameBottom, 440);
}

}  // namespace
}  // namespace velmora
