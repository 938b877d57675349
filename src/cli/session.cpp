#include "cli/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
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

// Standard input copied to an unnamed temporary file, so that the reader takes it exactly as it
// takes a file of that content, in chunks, whatever its size (a pipe, a terminal or a file).
class StandardInputCopy {
public:
    StandardInputCopy() {
        const char* const tmp = std::getenv("TMPDIR");
        const std::string directory = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        descriptor_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor_ < 0) {
            // A file system without unnamed files: a named one, removed at once.
            std::string name = directory + "/velmora-cli-XXXXXX";
            descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (descriptor_ >= 0) ::unlink(name.c_str());
        }
        if (descriptor_ < 0) {
            fail();
            return;
        }
        copy();
    }
    ~StandardInputCopy() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    // The errno of the failed step; 0 when the copy is whole.
    [[nodiscard]] int failure() const { return failure_; }
    // A path the reader opens the copy by.
    [[nodiscard]] std::string directory() const { return "/proc/self/fd"; }
    [[nodiscard]] std::string name() const { return std::to_string(descriptor_); }

private:
    void fail() { failure_ = errno != 0 ? errno : EIO; }

    void copy() {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got == 0) return;
            if (got < 0) {
                if (errno == EINTR) continue;
                fail();
                return;
            }
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(descriptor_, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) {
                    if (put == 0) errno = ENOSPC;
                    fail();
                    return;
                }
                done += put;
            }
        }
    }

    int descriptor_ = -1;
    int failure_ = 0;
};

// Loads standard input as the reader loads a file; the caption names standard input.
ReadOutcome loadStandardInput(AnalysisState& s, RandomSource& random, const LoadOptions& options) {
    const StandardInputCopy copy;
    if (copy.failure() != 0) {
        // The error pattern, as for any file that cannot be read.
        s.DataDir = copy.directory();
        s.DataFile = kStandardInputName;
        ReadOutcome outcome = readObservationText(s, {});
        outcome.unreadable = true;
        outcome.problem = {.kind = LoadProblemKind::CannotRead,
                           .cause = copy.failure() == EIO ? ReadCause::InputOutput : ReadCause::System,
                           .systemError = copy.failure()};
        return outcome;
    }
    s.DataDir = copy.directory();
    s.DataFile = copy.name();
    ReadOutcome outcome = MyRead(s, random, options);
    if (outcome.source == DataSource::File) outcome.caption = std::string("Velmora - ") + kStandardInputName;
    return outcome;
}

}  // namespace

bool isStandardInput(const std::string& file) { return file == "-" || file == "/dev/stdin"; }

std::unique_ptr<RandomSource> makeRandom(const CommonOptions& common) {
    if (common.seed) return std::make_unique<Mt24RandomSource>(*common.seed);
    return std::make_unique<Mt24RandomSource>();
}

ReadOutcome loadSession(AnalysisState& s, RandomSource& random, const std::string& file, const LoadOptions& options) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    s.DataDrive = current.root_path().string();
    random.reseedFromClock();
    s.BlockMark = static_cast<double>(random.next()) * kBlockMarkScale;
    ReadOutcome outcome;
    if (isStandardInput(file)) {
        outcome = loadStandardInput(s, random, options);
    } else {
        if (file.empty()) {
            s.DataDir = current.string();
            s.DataFile.clear();
        } else {
            chooseFile(s, file);
        }
        outcome = MyRead(s, random, options);
    }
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

std::string refusedMessage(const std::string& what, const AnalysisState& s, const FitOutcome& fit) {
    return "The " + what + " was refused: " + refusalReason(s, fit) + ".";
}

}  // namespace velmora::cli
