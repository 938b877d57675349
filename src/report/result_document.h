#pragma once

// The result of a fit as a document to save or print: the JSON object the command-line tool prints
// and the window saves, and a CSV table of every point with its fitted value and residual.
// Numbers read back to the same double; "." is the decimal point under any locale.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

#include "core/analysis_state.h"
#include "data/reader.h"
#include "fit/multi_frequency.h"
#include "fit/search.h"
#include "report/messages.h"

namespace velmora {

// The result text keeps the window's CR LF; a terminal, a pipe and every JSON document get LF alone.
std::string withLineFeeds(std::string_view text);

// "file", "random" or "error", as the documents name the source of the data.
const char* sourceName(DataSource source);

// {"caption", "source", "B", "period", "deviation", "refined", "weighted", ["time_origin", "time_unit"
// when the times were dates], "sigma", "interval95", "processes", "alternatives", "warnings", "text"};
// interval95 holds 95% intervals from Student's t; text is the text box's content after the fit (or
// the refusal), with LF line ends. Values of a refused fit, and values that are not finite, are null.
// The warnings' messages are in the language given, as the text is.
nlohmann::ordered_json resultJson(const AnalysisState& s, const ReadOutcome& load, const FitOutcome& fit,
                                  const std::string& text, Language language = Language::Russian);

// That object on one line, followed by "\n". Text that is not valid UTF-8 (a file name) is written
// with replacement characters rather than refused.
std::string resultJsonText(const AnalysisState& s, const ReadOutcome& load, const FitOutcome& fit,
                           const std::string& text, Language language = Language::Russian);

// The same object as one line without the line end, for callers that add fields of their own.
std::string jsonLine(const nlohmann::ordered_json& json);

// "process,time,observed,fitted,residual" and one row per point, process by process in stored
// order, "\n" line ends. fitted = FitM + FitA * sin(FitB * t + FitC) evaluated as the deviation
// measure evaluates it, residual = observed - fitted; a value that is not finite is left empty.
std::string resultCsvText(const AnalysisState& s);

// The model of several frequencies added to a fit's document: "frequencies" (the count), "terms"
// [{"B", "period", "sigma", "fap", "label"}] and every process's "terms" [{"A", "C", "sigma": {"A",
// "C"}}]. B, period, sigma and every process's M, A, C and their sigmas become the first term of
// this model, "deviation" (also each process's) the whole model's; the intervals and the centre's
// phase, which belong to the single frequency's fit, become null. The model's warnings join the
// document's, in the language given.
void addFrequencies(nlohmann::ordered_json& json, const AnalysisState& s, const MultiFrequencyFit& fit,
                    Language language = Language::Russian);

// As resultCsvText, fitted from the whole model of several frequencies.
std::string resultCsvText(const AnalysisState& s, const MultiFrequencyFit& fit);

// The header line alone, for a fit that gave no values.
std::string resultCsvHeader();

}  // namespace velmora
