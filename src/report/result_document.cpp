/*
 * Turns a finished fit into a document to save or print. resultJson gathers the single-frequency
 * fit from the AnalysisState, its uncertainties, significance, alternatives and warnings into an
 * ordered JSON object. addFrequencies can then overwrite that object's top-level and per-process
 * fields with a model of several frequencies. csvOf writes one row per point for any model given
 * as a callable, so the single fit and the several-frequency fit share one writer. A double that
 * is not finite becomes null in JSON and an empty cell in CSV.
 */
#include "report/result_document.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <optional>

#include "core/turns.h"
#include "fit/measures.h"
#include "report/frequencies_text.h"
#include "report/result_text.h"

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

// Gives null both for a missing estimate and for one that is not finite, so a sigma that was never
// computed reads the same as one that overflowed.
Json optionalNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

// The JSON writer itself writes a non-finite double as null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Writes "alternatives" and "warnings" whether or not the fit succeeded. Each warning carries its
// code for programs and a message in the chosen language for people.
void addAssessment(const FitAssessment& a, Language language, Json& json) {
    auto alternatives = Json::array();
    for (const Alternative& alt : a.alternatives) {
        Json item;
        item["B"] = number(alt.B);
        item["period"] = number(alt.period);
        item["deviation"] = number(alt.deviation);
        item["alias"] = alt.alias;
        alternatives.push_back(std::move(item));
    }
    json["alternatives"] = std::move(alternatives);
    auto warnings = Json::array();
    for (const FitWarning& w : a.warnings) warnings.push_back({{"code", w.code}, {"message", warningText(w, language)}});
    json["warnings"] = std::move(warnings);
}

// [low, high], an end that is not finite as null; null without an interval.
Json intervalJson(const std::optional<Interval95>& interval) {
    if (!interval) return nullptr;
    return Json::array({number(interval->low), number(interval->high)});
}

Json processesJson(const AnalysisState& s, const FitUncertainty& sigma, const FitSignificance& significance) {
    auto processes = Json::array();
    for (int p = 1; p <= s.ProcessCount; ++p) {
        Json process;
        process["name"] = s.ProcessName(p);
        process["M"] = number(s.FitM(p));
        process["A"] = number(s.FitA(p));
        process["C"] = number(s.FitC(p));
        process["C_centre"] = number(sigma.centrePhase[p]);
        process["centre_time"] = number(sigma.centreTime[p]);
        process["deviation"] = number(OtnOtkl(s, p));
        process["points"] = s.PointCount(p);
        process["sigma"] = {{"M", optionalNumber(sigma.M[p])}, {"A", optionalNumber(sigma.A[p])},
                            {"C", optionalNumber(sigma.C[p])}, {"C_centre", optionalNumber(sigma.CCentre[p])}};
        // Each interval uses that parameter's own degrees of freedom. intervalJson turns a missing
        // interval into null.
        process["interval95"] = {{"M", intervalJson(interval95(s.FitM(p), sigma.M[p], sigma.freedomM[p]))},
                                 {"A", intervalJson(interval95(s.FitA(p), sigma.A[p], sigma.freedomA[p]))},
                                 {"C", intervalJson(interval95(s.FitC(p), sigma.C[p], sigma.freedomC[p]))},
                                 {"C_centre", intervalJson(interval95(sigma.centrePhase[p], sigma.CCentre[p],
                                                                      sigma.freedomCCentre[p]))}};
        process["degrees_of_freedom"] = number(sigma.degreesOfFreedom[p]);
        // Processes are numbered from 1, like the state and the sigma arrays, but the p-values are
        // a zero-based vector. A process past its end gets null: with two p-values and three
        // processes, process 3's "p" is null.
        const auto index = static_cast<std::size_t>(p - 1);
        process["p"] = index < significance.amplitudeP.size() ? number(significance.amplitudeP[index]) : Json(nullptr);
        processes.push_back(std::move(process));
    }
    return processes;
}

// Shortest text that reads back to the same double; empty for a value that is not finite.
void appendNumber(std::string& out, double value) {
    // to_chars ignores the locale, so the point is always ".". A conversion that fails also leaves
    // the cell empty.
    if (!std::isfinite(value)) return;
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error == std::errc{}) out.append(buffer, end);
}

// The process's measure under any model: sum w r^2 / sum w (x - weighted mean)^2, or unweighted
// the mean squared residual over the dispersion, as the single fit's measure.
template <typename Model>
double processDeviation(const AnalysisState& s, int p, const Model& model) {
    // An empty weight vector means the fit is unweighted, and every point then counts with weight
    // 1.
    const std::vector<double> w = pointWeights(s, p);
    double sum = 0;
    for (int k = 1; k <= s.PointCount(p); ++k) {
        const double r = s.ObsValue(p, k) - model(p, s.ObsTime(p, k));
        sum += (w.empty() ? 1.0 : w[static_cast<std::size_t>(k - 1)]) * r * r;
    }
    // Unweighted example: residuals 1 and -1 over 2 points give sum 2, then 2 / 2 = 1, divided by
    // Dispersion. With no points, the unweighted branch computes 0/0. The resulting NaN is written
    // as null by number().
    return w.empty() ? sum / s.PointCount(p) / s.Dispersion(p) : sum / weightedSpread(s, p);
}

// Model is any callable (process, time) returning the fitted value. Rows run process by process
// and point by point in stored order. The process number comes first, written by to_string.
template <typename Model>
std::string csvOf(const AnalysisState& s, const Model& model) {
    std::string out = resultCsvHeader();
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            const double t = s.ObsTime(p, k);
            const double observed = s.ObsValue(p, k);
            const double fitted = model(p, t);
            out += std::to_string(p);
            out += ',';
            appendNumber(out, t);
            out += ',';
            appendNumber(out, observed);
            out += ',';
            appendNumber(out, fitted);
            out += ',';
            appendNumber(out, observed - fitted);
            out += '\n';
        }
    }
    return out;
}

// There is one entry per shared frequency, in the model's order. A B of 0 gets a null period
// instead of an infinite one.
Json sharedTermsJson(const MultiFrequencyFit& fit) {
    auto terms = Json::array();
    for (const SharedFrequency& f : fit.frequencies) {
        terms.push_back({{"B", number(f.B)},
                         {"period", f.B != 0 ? number(f.period) : Json(nullptr)},
                         {"sigma", number(f.sigmaB)},
                         {"fap", number(f.fap)},
                         {"label", termLabelText(f.label)}});
    }
    return terms;
}

Json processTermsJson(const ProcessModel& process) {
    auto terms = Json::array();
    for (const ProcessTermValues& term : process.terms) {
        terms.push_back({{"A", number(term.A)}, {"C", number(term.C)},
                         {"sigma", {{"A", number(term.sigmaA)}, {"C", number(term.sigmaC)}}}});
    }
    return terms;
}

}  // namespace

// An empty model leaves the document as resultJson built it. The loop only edits entries already
// in "processes", up to the shorter of the two lists, so this must run after resultJson. After a
// refused fit that array is empty, and only the top-level fields change.
void addFrequencies(Json& json, const AnalysisState& s, const MultiFrequencyFit& fit, Language language) {
    if (fit.frequencies.empty()) return;
    const SharedFrequency& first = fit.frequencies.front();
    json["B"] = number(first.B);
    json["period"] = first.B != 0 ? number(first.period) : Json(nullptr);
    json["deviation"] = number(fit.deviation);
    // The period is the full turn divided by B, so its error scales as period / B times B's error.
    // For B = 0.5 and sigmaB = 0.01, the period's sigma is 0.02 times the period.
    json["sigma"] = {{"B", number(first.sigmaB)},
                     {"period", first.B != 0 ? number(first.sigmaB * first.period / first.B) : Json(nullptr)}};
    json["interval95"] = nullptr;
    json["frequencies"] = fit.count();
    json["terms"] = sharedTermsJson(fit);
    const auto model = [&fit](int p, double t) { return modelValue(fit, p, t); };
    Json& processes = json["processes"];
    for (std::size_t i = 0; i < processes.size() && i < fit.processes.size(); ++i) {
        const ProcessModel& process = fit.processes[i];
        Json& item = processes[i];
        // A process with no terms takes default-constructed term values instead of reading an
        // empty vector.
        const ProcessTermValues firstTerm = process.terms.empty() ? ProcessTermValues{} : process.terms.front();
        item["M"] = number(process.M);
        item["A"] = number(firstTerm.A);
        item["C"] = number(firstTerm.C);
        item["C_centre"] = nullptr;
        item["centre_time"] = nullptr;
        // The deviation is recomputed against the whole several-frequency model. The state numbers
        // processes from 1, hence i + 1.
        item["deviation"] = number(processDeviation(s, static_cast<int>(i) + 1, model));
        item["sigma"] = {{"M", number(process.sigmaM)}, {"A", number(firstTerm.sigmaA)},
                         {"C", number(firstTerm.sigmaC)}, {"C_centre", nullptr}};
        item["interval95"] = nullptr;
        item["degrees_of_freedom"] = nullptr;
        item["terms"] = processTermsJson(process);
    }
    // "warnings" already holds addAssessment's array, so the model's warnings are appended after
    // the fit's own.
    auto& warnings = json["warnings"];
    for (const FitWarning& w : fit.warnings) warnings.push_back({{"code", w.code}, {"message", warningText(w, language)}});
}

std::string resultCsvText(const AnalysisState& s, const MultiFrequencyFit& fit) {
    return csvOf(s, [&fit](int p, double t) { return modelValue(fit, p, t); });
}

// Only the CR of a CR LF pair is dropped; a lone CR, or one at the very end, stays. For example,
// "a\r\nb\r" becomes "a\nb\r".
std::string withLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// The switch names every DataSource. The final return covers a value outside those enumerators.
const char* sourceName(DataSource source) {
    switch (source) {
        case DataSource::File: return "file";
        case DataSource::Random: return "random";
        case DataSource::Error: return "error";
    }
    return "error";
}

// ordered_json keeps insertion order, so keys are written in the order assigned here. An unfitted
// result gets null B, period, deviation, method, sigma and interval95, and an empty "processes".
Json resultJson(const AnalysisState& s, const ReadOutcome& load, const FitOutcome& fit, const std::string& text,
                Language language) {
    Json json;
    json["caption"] = load.caption;
    json["source"] = sourceName(load.source);
    const bool fitted = fit.status == FitStatus::Fitted;
    const FitUncertainty& sigma = fit.assessment.sigma;
    json["B"] = fitted ? number(s.FitB) : nullptr;
    // A B of 0 gives a null period rather than a division by zero.
    json["period"] = fitted && s.FitB != 0 ? number(kFullTurn / s.FitB) : nullptr;
    json["deviation"] = fitted ? number(s.FitDeviation) : nullptr;
    const FitSignificance& significance = fit.assessment.significance;
    // "fap" and "fap_method" appear with values only when the fit succeeded and its false-alarm
    // probability is finite.
    const bool assessed = fitted && std::isfinite(significance.fap);
    json["fap"] = assessed ? Json(significance.fap) : Json(nullptr);
    json["fap_method"] = assessed ? Json(significance.method) : Json(nullptr);
    json["refined"] = fit.refined;
    json["method"] = fitted ? Json(fit.method == FitMethod::Periodogram ? "periodogram" : "search") : Json(nullptr);
    json["weighted"] = s.Weighted;
    // "time_origin" and "time_unit" are present only when TimeUnit is non-empty, so the set of
    // keys can vary between documents.
    if (!s.TimeUnit.empty()) {
        json["time_origin"] = s.TimeOrigin;
        json["time_unit"] = s.TimeUnit;
    }
    json["sigma"] = fitted ? Json{{"B", optionalNumber(sigma.B)}, {"period", optionalNumber(sigma.period)}}
                           : Json(nullptr);
    json["interval95"] = fitted ? Json{{"B", intervalJson(interval95(s.FitB, sigma.B, sigma.frequencyDegreesOfFreedom))},
                                       {"period", intervalJson(periodInterval95(s.FitB, sigma))}}
                                : Json(nullptr);
    json["processes"] = fitted ? processesJson(s, sigma, significance) : Json::array();
    addAssessment(fit.assessment, language, json);
    json["text"] = withLineFeeds(text);
    return json;
}

// Dumps without indentation and without escaping non-ASCII, so UTF-8 text stays as it is. The
// replace handler substitutes invalid UTF-8 bytes instead of throwing.
std::string jsonLine(const Json& json) {
    constexpr auto kReplaceInvalid = Json::error_handler_t::replace;
    return json.dump(-1, ' ', false, kReplaceInvalid);
}

std::string resultJsonText(const AnalysisState& s, const ReadOutcome& load, const FitOutcome& fit,
                           const std::string& text, Language language) {
    return jsonLine(resultJson(s, load, fit, text, language)) + '\n';
}

std::string resultCsvHeader() { return "process,time,observed,fitted,residual\n"; }

std::string resultCsvText(const AnalysisState& s) {
    // The same expression, in the same order, as the deviation measure.
    return csvOf(s, [&s](int p, double t) { return s.FitM(p) + s.FitA(p) * std::sin(s.FitB * t + s.FitC(p)); });
}

}  // namespace velmora
