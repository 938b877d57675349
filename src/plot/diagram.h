#pragma once

#include "core/analysis_state.h"
#include "plot/canvas.h"

namespace velmora {

// Radius of the observation markers, in pixels.
inline constexpr float kMarkerRadius = 2;

// Recomputes the scales (MyScale), marks every observation with a black circle in its process's
// band, in stored order, and then outlines every band in black.
void MyDiagram(AnalysisState& s, Canvas& canvas);

// The centre of the marker of observation k of process p, on the scales of the last MyDiagram.
PointF markerCentre(const AnalysisState& s, int p, int k);

}  // namespace velmora
