#include "cli/session.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "data/dispersions.h"

namespace velmora::cli {

namespace {

constexpr double kBlockMarkScale = 100000.0;  // 10^5

// The file's absolute directory (no symbolic links resolved, no trailing separator except for the
// root) and its bare name, the way the directory and file lists would report them.
void chooseFile(AnalysisState& s, const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(fs::path(file), error);
    if (error) path = fs::path(file);  // no current directory: the path as given
    path = path.lexically_normal();
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    if (!path.has_filename()) {
        // The root itself was named: it is read (and refused) as a directory.
        s.DataDir = path.root_path().string();
        s.DataFile.assign(1, '.');
        return;
    }
    s.DataDir = path.parent_path().string();
    s.DataFile = path.filename().string();
}

// "process 2" or "processes 1, 3".
std::string processesText(const std::vector<int>& processes) {
    std::string text = processes.size() == 1 ? "process " : "processes ";
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(processes[i]);
    }
    return text;
}

}  // namespace

std::unique_ptr<RandomSource> makeRandom(const CommonOptions& common) {
    if (common.seed) return std::make_unique<Mt24RandomSource>(*common.seed);
    return std::make_unique<Mt24RandomSource>();
}

ReadOutcome loadSession(AnalysisState& s, RandomSource& random, const std::string& file) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    s.DataDrive = current.root_path().string();
    random.reseedFromClock();
    s.BlockMark = static_cast<double>(random.next()) * kBlockMarkScale;
    if (file.empty()) {
        s.DataDir = current.string();
        s.DataFile.clear();
    } else {
        chooseFile(s, file);
    }
    ReadOutcome outcome = MyRead(s, random);
    Dispersions(s);
    return outcome;
}

int exitStatusOf(const ReadOutcome& outcome) {
    if (outcome.unreadable) return kUnreadable;
    if (outcome.source == DataSource::Error) return kNoData;
    return kDone;
}

std::string refusalReason(const AnalysisState& s, const FitOutcome& fit) {
    // The squares of a dispersion overflow when the values spread over more than about 1e154.
    std::vector<int> tooWide;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (!std::isfinite(s.Dispersion(p))) tooWide.push_back(p);
    }
    std::string reason;
    if (!fit.constantProcesses.empty()) {
        reason = "all values are equal in " + processesText(fit.constantProcesses);
    }
    if (!tooWide.empty()) {
        if (!reason.empty()) reason += "; ";
        reason += "the spread of the values is too large to compute with in " + processesText(tooWide);
    }
    return reason.empty() ? "the data cannot be scored" : reason;
}

}  // namespace velmora::cli
