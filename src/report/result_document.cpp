#include "report/result_document.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <optional>

#include "core/turns.h"
#include "fit/measures.h"
#include "report/result_text.h"

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;

Json optionalNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

// The JSON writer itself writes a non-finite double as null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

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
        process["interval95"] = {{"M", intervalJson(interval95(s.FitM(p), sigma.M[p], sigma.freedomM[p]))},
                                 {"A", intervalJson(interval95(s.FitA(p), sigma.A[p], sigma.freedomA[p]))},
                                 {"C", intervalJson(interval95(s.FitC(p), sigma.C[p], sigma.freedomC[p]))},
                                 {"C_centre", intervalJson(interval95(sigma.centrePhase[p], sigma.CCentre[p],
                                                                      sigma.freedomCCentre[p]))}};
        process["degrees_of_freedom"] = number(sigma.degreesOfFreedom[p]);
        const auto index = static_cast<std::size_t>(p - 1);
        process["p"] = index < significance.amplitudeP.size() ? number(significance.amplitudeP[index]) : Json(nullptr);
        processes.push_back(std::move(process));
    }
    return processes;
}

// Shortest text that reads back to the same double; empty for a value that is not finite.
void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error == std::errc{}) out.append(buffer, end);
}

}  // namespace

std::string withLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

const char* sourceName(DataSource source) {
    switch (source) {
        case DataSource::File: return "file";
        case DataSource::Random: return "random";
        case DataSource::Error: return "error";
    }
    return "error";
}

Json resultJson(const AnalysisState& s, const ReadOutcome& load, const FitOutcome& fit, const std::string& text,
                Language language) {
    Json json;
    json["caption"] = load.caption;
    json["source"] = sourceName(load.source);
    const bool fitted = fit.status == FitStatus::Fitted;
    const FitUncertainty& sigma = fit.assessment.sigma;
    json["B"] = fitted ? number(s.FitB) : nullptr;
    json["period"] = fitted && s.FitB != 0 ? number(kFullTurn / s.FitB) : nullptr;
    json["deviation"] = fitted ? number(s.FitDeviation) : nullptr;
    const FitSignificance& significance = fit.assessment.significance;
    const bool assessed = fitted && std::isfinite(significance.fap);
    json["fap"] = assessed ? Json(significance.fap) : Json(nullptr);
    json["fap_method"] = assessed ? Json(significance.method) : Json(nullptr);
    json["refined"] = fit.refined;
    json["method"] = fitted ? Json(fit.method == FitMethod::Periodogram ? "periodogram" : "search") : Json(nullptr);
    json["weighted"] = s.Weighted;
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
    std::string out = resultCsvHeader();
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            const double t = s.ObsTime(p, k);
            const double observed = s.ObsValue(p, k);
            // The same expression, in the same order, as the deviation measure.
            const double fitted = s.FitM(p) + s.FitA(p) * std::sin(s.FitB * t + s.FitC(p));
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

}  // namespace velmora
