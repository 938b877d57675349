#pragma once

// Why a table could not be read, in the chosen language: one line without a line end.

#include <string>

#include "data/table_reader.h"
#include "report/messages.h"

namespace velmora {

std::string tableProblemText(const TableProblem& problem, Language language = Language::Russian);

}  // namespace velmora
