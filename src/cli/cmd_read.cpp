#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/session.h"
#include "report/load_text.h"
#include "report/result_document.h"

namespace velmora::cli {

namespace {

constexpr const char* kNoUsableData = "no usable data: no block of the file gives a point";

nlohmann::ordered_json messageOf(const ReadOutcome& outcome) {
    if (outcome.unreadable) return reasonText(outcome.problem, Language::English);
    if (outcome.source == DataSource::Error) return kNoUsableData;
    return nullptr;
}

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
        process["times"] = std::move(times);
        process["values"] = std::move(values);
        // A spread whose squares overflow has no dispersion to give.
        const double dispersion = s.Dispersion(p);
        process["dispersion"] = std::isfinite(dispersion) ? nlohmann::ordered_json(dispersion) : nullptr;
        processes.push_back(std::move(process));
    }
    return processes;
}

}  // namespace

int runRead(const CommonOptions& common) {
    const auto random = makeRandom(common);
    AnalysisState s;
    const ReadOutcome outcome = loadSession(s, *random, common.file);

    nlohmann::ordered_json json;
    json["caption"] = outcome.caption;
    json["source"] = sourceName(outcome.source);
    json["message"] = messageOf(outcome);
    json["processes"] = processesOf(s);
    // Replace, not throw, if a file name is not valid UTF-8.
    const bool written =
        writeStandardOutput(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n');

    const int status = exitStatusOf(outcome);
    if (status == kUnreadable) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(),
                     reasonText(outcome.problem, Language::English).c_str());
    } else if (status == kNoData) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(), kNoUsableData);
    }
    return written ? status : kOutputFailed;
}

}  // namespace velmora::cli
