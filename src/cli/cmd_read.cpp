#include <cmath>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/session.h"
#include "report/load_text.h"
#include "report/result_document.h"
#include "report/result_text.h"

namespace velmora::cli {

namespace {

// Exactly the points the state holds, process by process. The JSON writer prints the shortest text
// that reads back to the same double.
nlohmann::ordered_json processesOf(const AnalysisState& s) {
    auto processes = nlohmann::ordered_json::array();
    for (int p = 1; p <= s.ProcessCount; ++p) {
        auto times = nlohmann::ordered_json::array();
        auto values = nlohmann::ordered_json::array();
        for (int k = 1; k <= s.PointCount(p); ++k) {
            times.push_back(s.ObsTime(p, k));
            values.push_back(s.ObsValue(p, k));
        }
        nlohmann::ordered_json process;
        process["name"] = s.ProcessName(p);
        process["times"] = std::move(times);
        process["values"] = std::move(values);
        if (s.Weighted) {
            auto sigmas = nlohmann::ordered_json::array();
            for (int k = 1; k <= s.PointCount(p); ++k) sigmas.push_back(s.ObsSigma(p, k));
            process["sigmas"] = std::move(sigmas);
        }
        // A spread whose squares overflow has no dispersion to give.
        const double dispersion = s.Dispersion(p);
        process["dispersion"] = std::isfinite(dispersion) ? nlohmann::ordered_json(dispersion) : nullptr;
        processes.push_back(std::move(process));
    }
    return processes;
}

}  // namespace

// A file that gives no data prints nothing: standard error says why.
int runRead(const CommonOptions& common) {
    const auto random = makeRandom(common);
    AnalysisState s;
    const ReadOutcome outcome = loadSession(s, *random, common.file, common.load);
    const int status = exitStatusOf(outcome);
    if (status != kDone) {
        complainAbout(common.file, reasonText(outcome.problem, Language::English));
        return status;
    }

    nlohmann::ordered_json json;
    json["caption"] = outcome.caption;
    json["source"] = sourceName(outcome.source);
    json["message"] = nullptr;  // only a load that gave data is printed: there is nothing to explain
    if (!s.TimeUnit.empty()) {
        json["time_origin"] = s.TimeOrigin;
        json["time_unit"] = s.TimeUnit;
    }
    json["weighted"] = s.Weighted;
    json["processes"] = processesOf(s);
    if (outcome.skippedPoints > 0) {
        complainAbout(common.file, warningText({"skipped-points", {static_cast<double>(outcome.skippedPoints)}, {}},
                                               Language::English));
    }
    // Replace, not throw, if a file name is not valid UTF-8.
    const std::string text = json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    return writeStandardOutput(text) ? kDone : kOutputFailed;
}

}  // namespace velmora::cli
