#pragma once

#include "core/analysis_state.h"
#include "plot/canvas.h"

namespace velmora {

// Draws, in every band, the fitted F(t) = FitM(p) + FitA(p) * sin(FitB * t + FitC(p)) as a blue
// polyline from TimeMin to TimeMax, one sample per pixel column (t grows by 1 / XScale by repeated
// addition), unclipped, starting with a point at TimeMin so curves of different processes are never
// joined. Uses the scales of the last MyDiagram; with a time scale of 0 no curve is drawn.
void MyGraph(const AnalysisState& s, Canvas& canvas);

}  // namespace velmora
