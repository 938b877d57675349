#pragma once

// The whole text a fit leaves in the text box: the result formulas first, unchanged, then how sure
// they are (standard errors as "± x") and one line per warning; like the formulas, the whole ends
// with an empty line. Every sentence comes from the message catalogue, in the language given.

#include <string>

#include "core/analysis_state.h"
#include "data/load_problem.h"
#include "data/reader.h"
#include "fit/assessment.h"
#include "fit/search.h"
#include "report/messages.h"

namespace velmora {

std::string resultText(const AnalysisState& s, const FitAssessment& assessment,
                       Language language = Language::Russian);

// What a press of the fit button says when the error pattern is on show: there is nothing of the
// user's to fit, and the reason the load failed.
std::string errorPatternRefusalText(const LoadProblem& problem, Language language = Language::Russian);

// What a refused fit (constant processes, a spread too large) says, ending with an empty line.
std::string refusalText(const FitOutcome& refused, Language language = Language::Russian);

// The lines after the formulas alone (CR LF line ends, the last one empty).
std::string assessmentText(const AnalysisState& s, const FitAssessment& assessment,
                           Language language = Language::Russian);

// One warning as one line, without a line end.
std::string warningText(const FitWarning& warning, Language language = Language::Russian);

// Adds what a table's load means for its fit: points skipped for empty or missing cells.
void addTableWarnings(FitAssessment& assessment, const ReadOutcome& load);

// A probability to two significant digits, small ones as "3.2e-05".
std::string probabilityText(double probability);

// The warning codes the catalogue has words for.
const std::vector<std::string>& knownWarningCodes();

}  // namespace velmora
