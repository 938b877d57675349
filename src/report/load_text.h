#pragma once

// What Text1 says after a load, in the chosen language: the program's description, and before it,
// when the load ended in the error pattern, why.

#include <string>

#include "data/load_problem.h"
#include "data/reader.h"
#include "report/messages.h"

namespace velmora {

// The program's description (CR LF line ends, each paragraph followed by an empty line).
std::string descriptionText(Language language = Language::Russian);

// Why a load ended in the error pattern, one line without a line end; empty for no problem.
std::string reasonText(const LoadProblem& problem, Language language = Language::Russian);

// The whole text Text1 receives after the load: the reason first, so it is what a user sees, then
// an empty line and the description; the description alone when the load gave data.
std::string loadText(const ReadOutcome& outcome, Language language = Language::Russian);

}  // namespace velmora
