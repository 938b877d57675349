#pragma once

// The periodogram as a picture: the general relative deviation against the trial frequency, its
// lowest minima marked with circles, the fitted frequency as a blue line and the depths of given
// false-alarm probabilities as dashed grey lines across.

#include <span>

#include "fit/periodogram.h"
#include "plot/canvas.h"
#include "report/messages.h"

namespace velmora {

// Whether the picture shows the fitted frequency's line: a fit on show (fittedB > 0) whose frequency
// lies within the periodogram's band.
bool showsFittedLine(const Periodogram& periodogram, double fittedB);

// Draws over the whole canvas of width x height pixels. fittedB <= 0 draws no fitted line. The
// deviation axis is named in the given language. Each of `levels` (deviations) is a dashed line;
// each of `marked` (frequencies already in a model) a blue line like the fitted one.
void drawPeriodogram(Canvas& canvas, int width, int height, const Periodogram& periodogram,
                     std::span<const PeriodogramMinimum> minima, double fittedB,
                     Language language = Language::Russian, std::span<const double> levels = {},
                     std::span<const double> marked = {});

inline constexpr float kDash = 6;     // pixels drawn ...
inline constexpr float kDashGap = 4;  // ... and left out, along a dashed line

}  // namespace velmora
