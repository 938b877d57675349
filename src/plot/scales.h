#pragma once

// The data ranges, the process bands and the linear mappings from (time, value) to client pixels:
// x = XOffset + XScale * t and, in band p, y = YOffset(p) - YScale(p) * v. Time TimeMin lands 5 pixels
// right of the frame's left edge and TimeMax 5 pixels left of its right edge; in band p, ValueMax(p)
// lands 5 pixels below the band's top and ValueMin(p) 5 pixels above its bottom.

#include "core/analysis_state.h"

namespace velmora {

// An empty range is widened by this much each way.
inline constexpr double kRangeWidening = 1E-07;

// Recomputes every scale variable from the observations and the frame. A range that the absolute
// widening cannot open (equal data beyond about 2^30) is widened by the same fraction of the data
// instead; a range that still gives no usable mapping (non-finite data) gets a scale of 0 and an
// offset on the middle of its area, which the grid and the curve treat as "nothing to draw".
void MyScale(AnalysisState& s);

// A band is never drawn lower than this once there are more than 10 processes.
inline constexpr double kMinBandHeight = 12;

// ProcessCount and PointCount(p) held to the tables' bounds, so a state that was filled by hand can
// never send the plot outside them. Up to 10 processes all get a band, however low; beyond, as many
// as the frame holds at kMinBandHeight (at least 10), the first ones.
int plottedProcessCount(const AnalysisState& s);
int plottedPointCount(const AnalysisState& s, int p);

}  // namespace velmora
