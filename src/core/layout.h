#pragma once

// MyInit's geometry, free of any window toolkit: from the window's sizes it computes where every
// control goes and the plot frame. The window applies the result; the command-line renderer uses
// only the frame.
//
// Client coordinates are pixels, origin top-left, x right, y down. The window's outer size alone is
// in twips (1/1440 inch).

#include <optional>

#include "core/analysis_state.h"

namespace velmora {

// Smallest outer width and height of the window, in twips.
inline constexpr double kMinimumOuterTwips = 5678;

// The fewest whole pixels that reach kMinimumOuterTwips; a resolution that is not usable counts as
// 15 twips per pixel (96 dpi).
int minimumOuterPixels(double twipsPerPixel);

struct LayoutInput {
    double outerWidthTwips = 0;
    double outerHeightTwips = 0;
    double twipsPerPixel = 15;  // from the screen's logical resolution; 15 at 96 dpi
    int clientWidth = 0;        // SW
    int clientHeight = 0;       // SH
    int commandWidth = 65;      // W: Command1's width as it stands
    int commandHeight = 65;     // H: Command1's height as it stands
    int driveHeight = 21;       // DH: Drive1's height, which the drive list decides itself
};

// A control's place in client pixels. Sizes the layout leaves alone (Command1's width and height,
// Drive1's height) carry the size that was read, so applying them changes nothing.
struct ControlGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    friend constexpr bool operator==(const ControlGeometry&, const ControlGeometry&) = default;
};

// A new outer size for one direction of a window below the minimum: the twips to set, and the
// whole pixels that reach at least that many twips (so laying out again does not grow it again).
struct OuterSizeCorrection {
    double twips = kMinimumOuterTwips;
    int pixels = 0;
};

struct WindowLayout {
    // Applied first, width before height; absent when that direction is large enough.
    std::optional<OuterSizeCorrection> outerWidth;
    std::optional<OuterSizeCorrection> outerHeight;

    ControlGeometry command1;  // the fit button
    ControlGeometry command2;  // always hidden
    ControlGeometry command3;  // always hidden
    ControlGeometry command4;  // always hidden
    ControlGeometry drive1;
    ControlGeometry dir1;
    ControlGeometry file1;
    ControlGeometry text1;

    // True when the client area has no room (a minimised window): the sizes above may then be
    // negative and the window should neither apply them nor draw.
    bool clientEmpty = false;
};

// Lays the window out and writes FrameLeft, FrameTop, FrameRight and FrameBottom into `s`.
WindowLayout MyInit(AnalysisState& s, const LayoutInput& input);

}  // namespace velmora
