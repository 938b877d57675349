#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/batch_paths.h"
#include "cli/commands.h"
#include "cli/file_fit.h"
#include "cli/output.h"
#include "report/result_document.h"

namespace velmora::cli {

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Files handed out but not yet written, per worker: enough to keep every worker busy while a slow
// file holds up the writing, few enough that memory does not grow with the batch.
constexpr std::size_t kInFlightPerWorker = 4;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

struct Job {
    std::size_t index = 0;
    std::string path;
};

struct Finished {
    std::string line;  // the JSON line, with its "\n"
    bool fitted = false;
};

// One JSON line for a file: the fit's fields after "file" and "status", or why there are none.
Finished resultLine(const std::string& path, const BatchOptions& options) {
    Json json;
    json["file"] = path;
    try {
        const CommonOptions common{.file = path, .seed = options.seed, .load = options.load};
        const FitOptions fitOptions{.method = options.method, .refine = options.refine, .frequencies = options.frequencies};
        const FileFit result = fitFile(common, fitOptions, 1);
        json["status"] = result.status;
        if (result.status == kDone) {
            Json fields = fileFitJson(result);
            for (auto& [key, value] : fields.items()) json[key] = std::move(value);
        } else {
            json["error"] = result.problem;
        }
        return {jsonLine(json) + '\n', result.status == kDone};
    } catch (const std::exception& e) {
        // Out of memory and the like: this file fails, the batch goes on.
        json["status"] = kUnreadable;
        json["error"] = std::string("cannot be processed: ") + e.what();
        return {jsonLine(json) + '\n', false};
    }
}

// The files handed out, the results waiting for their turn, and who waits for what.
class Pipeline {
public:
    Pipeline(std::size_t window) : window_(window) {}

    // Producer: blocks while the window is full. False once the batch is stopped. `remaining`: the
    // files still to come after this one, when known.
    bool add(std::string path, std::optional<std::size_t> remaining) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || issued_ - written_ < window_; });
        if (stopped_) return false;
        jobs_.push_back({issued_++, std::move(path)});
        total_ = remaining ? std::optional(issued_ + *remaining) : std::nullopt;
        changed_.notify_all();
        return true;
    }
    void endOfInput() {
        const std::lock_guard lock(mutex_);
        inputEnded_ = true;
        total_ = issued_;
        changed_.notify_all();
    }
    // Worker: the next job, or nothing when there is none left to do.
    std::optional<Job> take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || !jobs_.empty() || inputEnded_; });
        if (stopped_ || jobs_.empty()) return std::nullopt;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        return job;
    }
    void finish(std::size_t index, Finished result) {
        const std::lock_guard lock(mutex_);
        finished_.emplace(index, std::move(result));
        changed_.notify_all();
    }
    // Writer: the next result in input order, waiting at most `wait`; nothing when it is not ready.
    // `all` becomes true once every file has been written.
    std::optional<Finished> nextInOrder(Clock::duration wait, bool& all) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, wait, [&] {
            return finished_.contains(written_) || (inputEnded_ && written_ == issued_);
        });
        all = inputEnded_ && written_ == issued_;
        const auto it = finished_.find(written_);
        if (it == finished_.end()) return std::nullopt;
        Finished result = std::move(it->second);
        finished_.erase(it);
        ++written_;
        changed_.notify_all();
        return result;
    }
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // How many files the batch holds, once that is known.
    std::optional<std::size_t> total() {
        const std::lock_guard lock(mutex_);
        return total_;
    }

private:
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::map<std::size_t, Finished> finished_;
    std::size_t issued_ = 0;
    std::size_t written_ = 0;
    std::optional<std::size_t> total_;
    bool inputEnded_ = false;
    bool stopped_ = false;
};

// "12/200 files  3.4 files/s  0:56 left" on one line of standard error, redrawn in place.
class Progress {
public:
    Progress() : shown_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}

    void update(std::size_t done, std::optional<std::size_t> total) {
        if (!shown_) return;
        const auto now = Clock::now();
        if (now - last_ < kProgressInterval) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? done / seconds : 0;
        std::string line = "\r" + std::to_string(done) + (total ? "/" + std::to_string(*total) : "") + " files";
        char figures[64];
        std::snprintf(figures, sizeof figures, "  %.1f files/s", rate);
        line += figures;
        if (total && rate > 0) {
            const auto left = static_cast<long long>((*total - done) / rate + 0.5);
            std::snprintf(figures, sizeof figures, "  %lld:%02lld left", left / 60, left % 60);
            line += figures;
        }
        line += "\x1b[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    void end() {
        if (shown_) std::fputs("\r\x1b[K", stderr);
    }

private:
    bool shown_;
    Clock::time_point start_;
    Clock::time_point last_{};
};

unsigned workerCount(unsigned jobs) {
    return jobs > 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

// Paths are read on one thread, files fitted on `jobs` workers (each fit on one thread) and the
// results written here, in input order, as soon as each one's turn comes.
int runBatch(const BatchOptions& options) {
    const unsigned workers = workerCount(options.jobs);
    Pipeline pipeline(kInFlightPerWorker * workers);
    std::atomic<bool> stop{false};

    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
        BatchPaths paths(options.paths, options.recursive);
        while (std::optional<std::string> path = paths.next(stop)) {
            if (!pipeline.add(std::move(*path), paths.remainingIfKnown())) break;
        }
        pipeline.endOfInput();
    });
    for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            while (std::optional<Job> job = pipeline.take()) pipeline.finish(job->index, resultLine(job->path, options));
        });
    }

    Progress progress;
    std::size_t done = 0;
    bool allFitted = true;
    bool writeFailed = false;
    for (bool all = false; !all;) {
        std::optional<Finished> result = pipeline.nextInOrder(kProgressInterval, all);
        if (result) {
            if (!writeStandardOutput(result->line)) {
                writeFailed = true;
                break;
            }
            allFitted = allFitted && result->fitted;
            ++done;
        }
        progress.update(done, pipeline.total());
    }
    stop = true;
    pipeline.stop();
    threads.clear();  // joins: workers end after their current file
    progress.end();

    if (writeFailed) return kOutputFailed;
    return allFitted ? kDone : kSomeNotFitted;
}

}  // namespace velmora::cli
