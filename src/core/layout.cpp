#include "core/layout.h"

#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

constexpr int kMargin = 5;          // m: gap between controls and to the window's edges
constexpr int kTextRows = 100;      // rows below the frame: Text1 and its gaps
constexpr int kTextHeight = 95;

// Int of the classic dialect: rounds down, also for negative numbers.
int floorHalf(int value) { return static_cast<int>(std::floor(value / 2.0)); }

std::optional<OuterSizeCorrection> correction(double outerTwips, double twipsPerPixel) {
    if (outerTwips >= kMinimumOuterTwips) return std::nullopt;
    return OuterSizeCorrection{kMinimumOuterTwips, minimumOuterPixels(twipsPerPixel)};
}

}  // namespace

int minimumOuterPixels(double twipsPerPixel) {
    const double perPixel = twipsPerPixel > 0 && std::isfinite(twipsPerPixel) ? twipsPerPixel : 15.0;
    return static_cast<int>(std::ceil(kMinimumOuterTwips / perPixel));
}

WindowLayout MyInit(AnalysisState& s, const LayoutInput& in) {
    WindowLayout out;
    out.outerWidth = correction(in.outerWidthTwips, in.twipsPerPixel);
    out.outerHeight = correction(in.outerHeightTwips, in.twipsPerPixel);

    const int m = kMargin;
    const int w = in.commandWidth;
    const int h = in.commandHeight;
    const int dh = in.driveHeight;
    const int sw = in.clientWidth;
    const int sh = in.clientHeight;
    const int columnWidth = 2 * m + 3 * w;
    const int halfButton = floorHalf(h - m);

    out.command1 = {m, m, w, h, true};
    out.command2 = {2 * m + w, m, w, h, false};
    out.command3 = {3 * m + 2 * w, m, w, halfButton, false};
    out.command4 = {3 * m + 2 * w, 2 * m + halfButton, w, halfButton, false};
    out.drive1 = {m, 2 * m + h, columnWidth, dh, true};

    // The two lists share what is left below Drive1 after five margins; Dir1 takes the lower half.
    const int dirHeight = std::abs(sh - h - dh - 5 * m) / 2;
    out.dir1 = {m, 3 * m + h + dh, columnWidth, dirHeight, true};
    out.file1 = {m, 4 * m + h + dh + dirHeight, columnWidth, std::abs(sh - h - dh - dirHeight - 5 * m),
                 true};

    const int frameLeft = 4 * m + 3 * w;
    const int frameRight = sw - 1;
    const int frameBottom = sh - 1 - kTextRows;
    out.text1 = {frameLeft, frameBottom + 5, frameRight - frameLeft, kTextHeight, true};

    // A minimised window has no client area; the frame keeps the last real layout until restored.
    out.clientEmpty = sw <= 0 || sh <= 0;
    if (!out.clientEmpty) {
        s.FrameLeft = frameLeft;
        s.FrameTop = 0;
        s.FrameRight = frameRight;
        s.FrameBottom = frameBottom;
    }
    return out;
}

}  // namespace velmora
