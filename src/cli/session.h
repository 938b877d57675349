#pragma once

// The load path the command-line tool shares with the window: the start-up draw of BlockMark, the
// file choice (the file's absolute directory and bare name, or none for the demonstration set),
// MyRead and Dispersions.

#include <memory>
#include <string>

#include "core/analysis_state.h"
#include "cli/commands.h"
#include "data/reader.h"
#include "core/random_source.h"
#include "fit/search.h"

namespace velmora::cli {

// FILE "-" (or /dev/stdin) is standard input, loaded exactly as a file with its content would be.
bool isStandardInput(const std::string& file);
// How the caption and the messages name it.
inline constexpr const char* kStandardInputName = "standard input";

// Seeded from --seed when given, else from the clock.
std::unique_ptr<RandomSource> makeRandom(const CommonOptions& common);

// Runs the window's start-up steps and then loads FILE (or the demonstration set when empty). Loaded
// from standard input, the caption is "Velmora - standard input".
ReadOutcome loadSession(AnalysisState& s, RandomSource& random, const std::string& file,
                        const LoadOptions& options = {});

// 0 for data from a file or the demonstration set, 2 for an unreadable file, 3 for the error pattern.
int exitStatusOf(const ReadOutcome& outcome);

// Why a refused fit was refused, as one clause for standard error: which processes have values that
// are all equal, and which a spread too large to compute with.
std::string refusalReason(const AnalysisState& s, const FitOutcome& fit);

// "The <what> was refused: <reason>." for standard error.
std::string refusedMessage(const std::string& what, const AnalysisState& s, const FitOutcome& fit);

}  // namespace velmora::cli
