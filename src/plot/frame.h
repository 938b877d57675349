#pragma once

#include "core/analysis_state.h"
#include "plot/canvas.h"

namespace velmora {

// Clears the client area and paints the empty frame: white inside, a one-pixel black border. The
// current point ends at (FrameRight, FrameBottom).
void MyFrame(const AnalysisState& s, Canvas& canvas);

}  // namespace velmora
