#pragma once

// The whole text a fit leaves in the text box: the result formulas first, unchanged, then how sure
// they are (standard errors as "± x") and one line per warning; like the formulas, the whole ends
// with an empty line.

#include <string>

#include "core/analysis_state.h"
#include "fit/assessment.h"

namespace velmora {

std::string resultText(const AnalysisState& s, const FitAssessment& assessment);

// The lines after the formulas alone (CR LF line ends, the last one empty).
std::string assessmentText(const AnalysisState& s, const FitAssessment& assessment);

}  // namespace velmora
