#pragma once

// One file fitted as `fit` fits it: loaded as the window loads it, the error pattern refused as the
// window's fit button refuses it, the result text as the text box would show it. This is the one
// place where the tool obtains the result text and its warnings.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "core/analysis_state.h"
#include "data/reader.h"
#include "fit/multi_frequency.h"
#include "fit/search.h"
#include "report/messages.h"

namespace velmora::cli {

// The language of the texts the tool prints from the core (the result text, the warnings, the
// refusals, the periodogram picture): VELMORA_LANG=en English, otherwise Russian, as in the window.
// The tool's own messages on standard error stay English.
Language outputLanguage();

struct FileFit {
    std::unique_ptr<AnalysisState> state;  // large: kept off the stack
    ReadOutcome load;
    FitOutcome fit;
    Language language = Language::Russian;  // of text and of the warnings' messages
    std::string text;  // the text box's content after the fit (or the refusal), LF line ends
    int status = kDone;
    std::string problem;  // for a status other than 0: why, one sentence without the file's name
    std::optional<MultiFrequencyFit> frequencies;  // when several were asked for and the fit was made
};

// threads: of the fit's restarts and refinement (0: one per hardware thread).
FileFit fitFile(const CommonOptions& common, const FitOptions& options, unsigned threads = 0);

// The fit's JSON document, with the model of several frequencies where there is one.
nlohmann::ordered_json fileFitJson(const FileFit& result);

// The fit's CSV table, fitted from the whole model where there is one.
std::string fileFitCsv(const FileFit& result);

}  // namespace velmora::cli
