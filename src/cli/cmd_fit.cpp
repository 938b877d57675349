#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/session.h"
#include "fit/measures.h"
#include "fit/search.h"
#include "report/result_text.h"

namespace velmora::cli {

namespace {

// The text box's CR LF as the platform's line end.
std::string withPlatformLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

nlohmann::ordered_json optionalNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json assessmentJson(const FitAssessment& a, nlohmann::ordered_json& json) {
    auto alternatives = nlohmann::ordered_json::array();
    for (const Alternative& alt : a.alternatives) {
        nlohmann::ordered_json item;
        item["B"] = alt.B;
        item["period"] = alt.period;
        item["deviation"] = alt.deviation;
        item["alias"] = alt.alias;
        alternatives.push_back(std::move(item));
    }
    json["alternatives"] = std::move(alternatives);
    auto warnings = nlohmann::ordered_json::array();
    for (const FitWarning& w : a.warnings) warnings.push_back({{"code", w.code}, {"message", w.message}});
    json["warnings"] = std::move(warnings);
    return json;
}

nlohmann::ordered_json resultJson(const AnalysisState& s, const ReadOutcome& load,
                                  const FitOutcome& fit, const std::string& text) {
    nlohmann::ordered_json json;
    json["caption"] = load.caption;
    json["source"] = sourceName(load.source);
    const bool fitted = fit.status == FitStatus::Fitted;
    const FitUncertainty& sigma = fit.assessment.sigma;
    json["B"] = fitted ? nlohmann::ordered_json(s.FitB) : nullptr;
    json["period"] = fitted && s.FitB != 0 ? nlohmann::ordered_json(kFullTurn / s.FitB) : nullptr;
    json["deviation"] = fitted ? nlohmann::ordered_json(s.FitDeviation) : nullptr;
    json["refined"] = fit.refined;
    json["sigma"] = fitted ? nlohmann::ordered_json{{"B", optionalNumber(sigma.B)}, {"period", optionalNumber(sigma.period)}}
                           : nlohmann::ordered_json(nullptr);
    auto processes = nlohmann::ordered_json::array();
    for (int p = 1; fitted && p <= s.ProcessCount; ++p) {
        nlohmann::ordered_json process;
        process["M"] = s.FitM(p);
        process["A"] = s.FitA(p);
        process["C"] = s.FitC(p);
        process["deviation"] = OtnOtkl(s, p);
        process["points"] = s.PointCount(p);
        process["sigma"] = {{"M", optionalNumber(sigma.M[p])}, {"A", optionalNumber(sigma.A[p])},
                            {"C", optionalNumber(sigma.C[p])}};
        processes.push_back(std::move(process));
    }
    json["processes"] = std::move(processes);
    assessmentJson(fit.assessment, json);
    json["text"] = text;
    return json;
}

// Says on standard error what kept the result from being a fit of the file, and returns the status.
int reportProblems(const CommonOptions& common, const AnalysisState& s, const ReadOutcome& load,
                   const FitOutcome& fit) {
    const int loadStatus = exitStatusOf(load);
    if (loadStatus == kUnreadable) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(), load.reason.c_str());
        return loadStatus;
    }
    if (loadStatus == kNoData) {
        std::fprintf(stderr, "velmora-cli: %s: no usable data: no block of the file gives a point\n",
                     common.file.c_str());
        return loadStatus;
    }
    if (fit.status == FitStatus::Refused) {
        std::fprintf(stderr, "velmora-cli: the fit was refused: %s\n", refusalReason(s, fit).c_str());
        return kFitRefused;
    }
    return kDone;
}

}  // namespace

// A file that cannot be used loads the error pattern, as in the window, whose fit button then
// refuses; the text says so and the exit status says why the file could not be used.
int runFit(const CommonOptions& common, const FitOptions& options) {
    const auto random = makeRandom(common);
    AnalysisState s;
    const ReadOutcome load = loadSession(s, *random, common.file);

    // As the window's fit button: the error pattern is not fitted, the text says why.
    FitOutcome fit;
    if (load.source == DataSource::Error) {
        fit.status = FitStatus::Refused;
        fit.message = errorPatternRefusalText(load.reason);
    } else {
        fit = MyBrain(s, *random, {.refine = options.refine, .maxFrequency = options.maxFrequency});
        addDataCutWarning(fit.assessment, load);
    }
    const std::string text = fit.status == FitStatus::Refused ? fit.message : resultText(s, fit.assessment);

    // The JSON writer replaces, not throws on, a file name that is not valid UTF-8.
    constexpr auto kReplaceInvalid = nlohmann::ordered_json::error_handler_t::replace;
    const std::string output = options.json
                                   ? resultJson(s, load, fit, text).dump(-1, ' ', false, kReplaceInvalid) + '\n'
                                   : withPlatformLineEnds(text);
    const bool written = writeStandardOutput(output);
    const int status = reportProblems(common, s, load, fit);
    return written ? status : kOutputFailed;
}

}  // namespace velmora::cli
