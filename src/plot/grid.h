#pragma once

#include "core/analysis_state.h"
#include "plot/canvas.h"

namespace velmora {

// Dotted grid of every band and its labels, from the scales of the last MyDiagram. Per band: three
// vertical dotted lines at quarters of the plot width, then three horizontal dotted lines at
// quarters of the band, each followed by its value label inside the frame's left edge. Then three
// time labels under the frame's top edge. Dots are 3 pixels apart; labels are MyStr of the value cut
// (not rounded) to three decimals, printed over a white box. A label whose scale is 0 or whose
// value is not finite is left out.
void MyGrid(const AnalysisState& s, Canvas& canvas);

// The label boxes of MyGrid, with their text, drawn again in the same places and order but without
// the dotted lines: markers and curves drawn after the grid would otherwise cover digits and signs
// and make a value read wrongly.
void redrawGridLabels(const AnalysisState& s, Canvas& canvas);

// Fix(v * 1000) / 1000: cut toward zero to three decimals.
double cutToThreeDecimals(double v);

// a \ 2 of the classic dialect: a rounded to a whole number (halves to even), then halved toward 0.
double halfOfWhole(double a);

}  // namespace velmora
