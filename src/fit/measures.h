#pragma once

// How well the current fit follows the observations. A process's relative deviation is its mean
// squared residual over its dispersion: 0 for a perfect fit, 1 for the constant fit at the mean.
// Both read FitM, FitA, FitB, FitC, the observations and Dispersion, and change nothing.

#include "core/analysis_state.h"

namespace velmora {

// Needs Dispersion(p) > 0; the search refuses data where that does not hold.
double OtnOtkl(const AnalysisState& s, int p);

// Plain mean of OtnOtkl over processes 1..ProcessCount: every process weighs the same.
double GeneralOtnOtkl(const AnalysisState& s);

}  // namespace velmora
