#pragma once

// The observations folded on the fitted period. Every band keeps its place and value axis as in the
// plot over time; the time axis becomes the phase 0..1 of one cycle of the fitted sinusoid.
//
// Phase origin: in band p the phase of time t is frac((FitB * t + FitC(p)) / 2 pi), 2 pi to full
// precision. Phase 0 is where the process's fitted curve rises through its level, so over one cycle
// the curve is FitM(p) + FitA(p) * sin(2 pi * phase) in every band, and a point sits on the curve
// exactly when its fitted value matches.

#include "core/analysis_state.h"
#include "plot/canvas.h"

namespace velmora {

// Whether the Fit values give a cycle to fold on: a frequency above 0 and finite.
bool canFoldOnPhase(const AnalysisState& s);

// The phase in 0 <= phase < 1 of time t in band p (0 when it cannot be computed).
double phaseOf(const AnalysisState& s, int p, double t);

// The whole picture: the frame, the scales of the plot over time with the time axis replaced by the
// phase (TimeMin 0, TimeMax 1, XScale and XOffset to match; the next MyDiagram puts time back), the
// grid labelled in phase, the observation markers at their phases, the band outlines, the fitted
// curve over one cycle in blue (one sample per pixel column) and the grid's labels again on top
// (redrawGridLabels). Without a cycle to fold on it draws what a load draws: frame, observations
// over time, grid and its labels again.
void MyPhasePlot(AnalysisState& s, Canvas& canvas);

}  // namespace velmora
