#pragma once

// The periodogram as a picture: the general relative deviation against the trial frequency, its
// lowest minima marked with circles and the fitted frequency as a blue line.

#include <span>

#include "fit/periodogram.h"
#include "plot/canvas.h"
#include "report/messages.h"

namespace velmora {

// Whether the picture shows the fitted frequency's line: a fit on show (fittedB > 0) whose frequency
// lies within the periodogram's band.
bool showsFittedLine(const Periodogram& periodogram, double fittedB);

// Draws over the whole canvas of width x height pixels. fittedB <= 0 draws no fitted line. The
// deviation axis is named in the given language.
void drawPeriodogram(Canvas& canvas, int width, int height, const Periodogram& periodogram,
                     std::span<const PeriodogramMinimum> minima, double fittedB,
                     Language language = Language::Russian);

}  // namespace velmora
