#pragma once

// The whole text a fit leaves in the text box: the result formulas first, unchanged, then how sure
// they are (standard errors as "± x") and one line per warning; like the formulas, the whole ends
// with an empty line.

#include <string>

#include "core/analysis_state.h"
#include "fit/assessment.h"

namespace velmora {

std::string resultText(const AnalysisState& s, const FitAssessment& assessment);

// What a press of the fit button says when the error pattern is on show: there is nothing of the
// user's to fit, and the reason the load failed.
std::string errorPatternRefusalText(const std::string& reason);

// The lines after the formulas alone (CR LF line ends, the last one empty).
std::string assessmentText(const AnalysisState& s, const FitAssessment& assessment);

}  // namespace velmora
