#pragma once

// The result text of a fit: frequency, period, the fitted formula of every process and the mean
// relative deviation, each line ended by CR LF, with an empty line at the end.

#include <string>

#include "app/analysis_state.h"

namespace velmora {

// A frequency of 0 has no period; it is shown as "∞".
std::string MyFormula(const AnalysisState& s);

}  // namespace velmora
