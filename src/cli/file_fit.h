#pragma once

// One file fitted as `fit` fits it: loaded as the window loads it, the error pattern refused as the
// window's fit button refuses it, the result text as the text box would show it. This is the one
// place where the tool obtains the result text and its warnings.

#include <memory>
#include <string>

#include "cli/commands.h"
#include "core/analysis_state.h"
#include "data/reader.h"
#include "fit/search.h"

namespace velmora::cli {

struct FileFit {
    std::unique_ptr<AnalysisState> state;  // large: kept off the stack
    ReadOutcome load;
    FitOutcome fit;
    std::string text;  // the text box's content after the fit (or the refusal), LF line ends
    int status = kDone;
    std::string problem;  // for a status other than 0: why, one sentence without the file's name
};

// threads: of the fit's restarts and refinement (0: one per hardware thread).
FileFit fitFile(const CommonOptions& common, const FitOptions& options, unsigned threads = 0);

}  // namespace velmora::cli
