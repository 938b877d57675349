#pragma once

// The result text of a fit: frequency, period, the fitted formula of every process and the mean
// relative deviation, each line ended by CR LF, with an empty line at the end.

#include <string>

#include "core/analysis_state.h"
#include "report/messages.h"

namespace velmora {

// A frequency of 0 (or one so small that the period overflows) has no period; it is shown as "∞".
// A fit with a value that is not finite is not shown as numbers: the text says it could not be
// computed. The words are in the given language; layout and numbers are the same in both.
std::string MyFormula(const AnalysisState& s, Language language = Language::Russian);

// The Fit values are all finite, so MyFormula shows them as numbers.
bool fitIsFinite(const AnalysisState& s);

}  // namespace velmora
