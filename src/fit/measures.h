#pragma once

// How well the current fit follows the observations. A process's relative deviation is its mean
// squared residual over its dispersion: 0 for a perfect fit, 1 for the constant fit at the mean.
// Where the data carry measurement errors (Weighted) every point weighs 1/sigma^2 and the measure
// is sum w r^2 / sum w (x - weighted mean)^2, still 0 for a perfect fit and 1 for the constant fit
// at the weighted mean. Both read FitM, FitA, FitB, FitC, the observations and Dispersion (the
// errors where weighted), and change nothing.

#include <vector>

#include "core/analysis_state.h"

namespace velmora {

// Needs Dispersion(p) > 0; the search refuses data where that does not hold.
double OtnOtkl(const AnalysisState& s, int p);

// Plain mean of OtnOtkl over processes 1..ProcessCount: every process weighs the same.
double GeneralOtnOtkl(const AnalysisState& s);

// The weight of every point of process p: empty where the data are unweighted; else 1/sigma^2
// scaled so that the process's smallest error weighs exactly 1. The measure of a process does not
// change with a common factor, and so equal errors weigh exactly 1 each and no weight overflows.
std::vector<double> pointWeights(const AnalysisState& s, int p);

// sum w (x - weighted mean)^2 over process p with those weights: what its weighted measure divides
// by. 0 when every point that carries weight has the same value.
double weightedSpread(const AnalysisState& s, int p);

}  // namespace velmora
