#pragma once

#include <functional>

#include "core/analysis_state.h"
#include "plot/canvas.h"

namespace velmora {

// A process's value at a time under some model: (p, t) -> F_p(t), p 1-based.
using ModelCurve = std::function<double(int p, double t)>;

// Draws, in every band, the fitted F(t) = FitM(p) + FitA(p) * sin(FitB * t + FitC(p)) as a blue
// polyline from TimeMin to TimeMax, one sample per pixel column (t grows by 1 / XScale by repeated
// addition), unclipped, starting with a point at TimeMin so curves of different processes are never
// joined. Uses the scales of the last MyDiagram; with a time scale of 0 no curve is drawn.
void MyGraph(const AnalysisState& s, Canvas& canvas);

// The same polylines for any model's values (a model of several frequencies).
void MyGraph(const AnalysisState& s, Canvas& canvas, const ModelCurve& model);

}  // namespace velmora
