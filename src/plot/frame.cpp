/*
 * Resets the canvas and paints the empty frame from the Frame edges, filling before outlining so
 * the white never covers the border.
 */
#include "plot/frame.h"

namespace velmora {

void MyFrame(const AnalysisState& s, Canvas& canvas) {
    const PointF topLeft{static_cast<float>(s.FrameLeft), static_cast<float>(s.FrameTop)};
    const PointF bottomRight{static_cast<float>(s.FrameRight), static_cast<float>(s.FrameBottom)};
    canvas.clear();
    canvas.fillBox(topLeft, bottomRight, kWhite);
    canvas.box(topLeft, bottomRight, kBlack);
}

}  // namespace velmora
