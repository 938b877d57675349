#pragma once

// Local least-squares refinement of a finished search (before the normalisation). The search stops
// where every parameter's slope is below about 0.5, visibly short of the fit; this finishes the
// job: for a fixed frequency every process's best level, amplitude and phase is a small linear
// least-squares problem, and the frequency is refined on the resulting one-dimensional objective
// within a lobe each side of the search's frequency. The weights make the objective the general
// relative deviation itself.

#include "app/analysis_state.h"

namespace velmora {

// Replaces the Fit values when the refined ones give a lower GeneralOtnOtkl; then FitDeviation,
// BestDeviation and the Best values take the refined values too. Returns whether it did. Needs
// Dispersion(p) > 0 for every process.
bool refineFit(AnalysisState& s);

}  // namespace velmora
