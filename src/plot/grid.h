#pragma once

#include <functional>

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

// Drawn last, over markers and curves, so that the grid's white label boxes hide no observation and
// every digit stays readable: the markers that meet a label's box again in grey (they show through
// the box, and a black circle beside a "1" would read as a "9"), then the labels' texts in MyGrid's
// places and order, without boxes or dots. Markers lie where MyDiagram puts them.
void redrawGridLabels(const AnalysisState& s, Canvas& canvas);
// The same for markers placed elsewhere (the phase plot): `centre(p, k)` gives each marker's centre.
void redrawGridLabels(const AnalysisState& s, Canvas& canvas, const std::function<PointF(int p, int k)>& centre);

// Fix(v * 1000) / 1000: cut toward zero to three decimals.
double cutToThreeDecimals(double v);

// a \ 2 of the classic dialect: a rounded to a whole number (halves to even), then halved toward 0.
double halfOfWhole(double a);

}  // namespace velmora
