#pragma once

// Local least-squares refinement of a finished search (before the normalisation). The search stops
// where every parameter's slope is below about 0.5, visibly short of the fit; this finishes the
// job. For a fixed frequency every process's best level, amplitude and phase is a small linear
// least-squares problem, so only the frequency is searched, on the resulting one-dimensional
// objective, near where the search stopped. The weights make the objective the general relative
// deviation itself.
//
// Because the search stops short, its best restart is not always the one nearest the best fit: a
// restart at another frequency whose deviation is a little higher may hide a much lower floor. So
// besides the best restart the two next-best restarts at clearly different frequencies are refined
// too, and so are further starts given by the caller (the periodogram's lowest minima, which
// find the global floor whatever the time unit); each in a narrow window, polished to the last
// bits, and the lowest result counts. Of results with the same deviation (exact aliases) the one
// of lowest frequency counts.

#include <span>

#include "core/analysis_state.h"
#include "fit/periodogram.h"

namespace velmora {

// Where one restart of the search ended.
struct RestartEnd {
    double B = 0;
    double deviation = 0;
};

// How a valley's floor is closed in on where its slope changes sign: every step on the library's
// sines (on small processes, the floor to its last bit); or on the sines at the valley turned by a
// series, as large processes always are (the floor to rounding, a fraction of the cost).
enum class FloorSlopes { Exact, Turned };

// Starts from the Fit values (the best restart, as the search left it), from up to two other
// restarts and from moreStarts. The answer lies in (0, band] (no limit when band <= 0): starts and
// floors above it do not count, and Fit values above it are replaced by the best in the band even
// where that scores higher. Leaves the Fit values normalised with FitDeviation (and BestDeviation) their measure as
// they stand; a refined fit replaces them, the Best values too, only when its normalised values
// score lower. Returns whether it did. Needs Dispersion(p) > 0 and finite for every process.
// The starts are refined side by side on `threads` threads (0: one per hardware thread).
// Starts among `floors` (the periodogram's polished minima) are taken as their valley's best point
// on processes of many points, without a grid around them.
bool refineFit(AnalysisState& s, std::span<const RestartEnd> restarts = {},
               std::span<const double> moreStarts = {}, unsigned threads = 0, double band = 0,
               std::span<const PeriodogramMinimum> floors = {}, FloorSlopes slopes = FloorSlopes::Exact);

}  // namespace velmora
