/*
 * Hands out batch paths one at a time. Arguments are taken in order: "-" starts a LineReader over
 * standard input, which is drained before anything else. A directory becomes a Listing pushed on a
 * stack and walked depth first, innermost last. Anything else, including a directory that cannot
 * be listed, is returned as its own path for fitting to reject. remainingIfKnown counts only when
 * no standard input and no unlisted directory lies ahead.
 */
#include "cli/batch_paths.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace velmora::cli {

namespace fs = std::filesystem;

namespace {

// The poll timeout bounds how long a set stop flag can go unnoticed while standard input is
// silent.
constexpr int kPollMilliseconds = 100;
constexpr std::size_t kReadSize = 64 * 1024;

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

std::optional<std::string> LineReader::next(const std::atomic<bool>& stop) {
    while (true) {
        const std::size_t end = buffer_.find('\n', start_);
        // A line is taken at each newline, or as the unterminated tail once input ended. For
        // "a\r\n\nb" at end of input: "a" is returned, the empty line is skipped, then "b".
        if (end != std::string::npos || (ended_ && start_ < buffer_.size())) {
            const std::size_t stopAt = end == std::string::npos ? buffer_.size() : end;
            std::string line = buffer_.substr(start_, stopAt - start_);
            start_ = end == std::string::npos ? buffer_.size() : end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) return line;
            continue;
        }
        if (ended_ || stop) return std::nullopt;
        // Consumed text is dropped before more is read, so the buffer holds only the unfinished
        // line.
        buffer_.erase(0, start_);
        start_ = 0;
        pollfd wanted{fd_, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, kPollMilliseconds);
        // EINTR is retried; any other poll error ends the input. A timeout loops back to check
        // stop.
        if (ready < 0 && errno != EINTR) ended_ = true;
        if (ready <= 0) continue;
        char chunk[kReadSize];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) ended_ = true;
    }
}

bool isListedName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    const auto endsWith = [&name](std::string_view suffix) {
        // The name must be longer than the suffix, and only its own letters are lower-cased, so
        // "DATA.TXT" counts.
        return name.size() > suffix.size() &&
               std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                          [](char want, char got) {
                              return want == (got >= 'A' && got <= 'Z' ? static_cast<char>(got - 'A' + 'a') : got);
                          });
    };
    return endsWith(".txt") || endsWith(".csv") || endsWith(".tsv");
}

// One directory's entries worth visiting, in name order: its listed files and, when recursing,
// its sub-directories (not followed through symbolic links, so a loop of links ends).
struct BatchPaths::Listing {
    std::vector<fs::path> entries;
    std::size_t next = 0;
    std::size_t directoriesAhead = 0;  // sub-directories among the entries not yet visited

    static std::optional<Listing> of(const fs::path& directory, bool recursive) {
        std::error_code error;
        fs::directory_iterator it(directory, error);
        if (error) return std::nullopt;
        Listing listing;
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().native();
            std::error_code kind;
            // symlink_status does not follow links, so a link to a directory is never walked. The
            // followed is_directory below also keeps such a link out of the file list.
            const fs::file_status own = it->symlink_status(kind);
            if (recursive && fs::is_directory(own) && !name.empty() && name.front() != '.') {
                listing.entries.push_back(it->path());
                ++listing.directoriesAhead;
            } else if (isListedName(name) && !it->is_directory(kind)) {
                listing.entries.push_back(it->path());
            }
        }
        // All entries share one parent, so sorting the paths sorts by name.
        std::sort(listing.entries.begin(), listing.entries.end());
        return listing;
    }
};

BatchPaths::BatchPaths(std::vector<std::string> arguments, bool recursive)
    : arguments_(std::move(arguments)), recursive_(recursive) {
    for (const std::string& argument : arguments_) {
        // Marks "-" and directory arguments ahead of time, since their file count is unknown until
        // they are read.
        unlisted_.push_back(argument == "-" || isDirectory(argument));
        unlistedAhead_ += unlisted_.back() ? 1 : 0;
    }
}

std::optional<std::size_t> BatchPaths::remainingIfKnown() const {
    if (standardInput_ || unlistedAhead_ > 0) return std::nullopt;
    // With no directory or "-" ahead, each remaining argument is one file. For example, three
    // arguments with one taken and a listing of 5 entries with 2 taken give 2 + 3 = 5.
    std::size_t remaining = arguments_.size() - nextArgument_;
    for (const Listing& listing : listings_) {
        // A sub-directory not yet listed could hold any number of files.
        if (listing.directoriesAhead > 0) return std::nullopt;
        remaining += listing.entries.size() - listing.next;
    }
    return remaining;
}

BatchPaths::~BatchPaths() = default;

// Starts walking a directory argument; false for anything else.
bool BatchPaths::openArgument(const std::string& argument) {
    if (!isDirectory(argument)) return false;
    std::optional<Listing> listing = Listing::of(argument, recursive_);
    if (!listing) return false;
    listings_.push_back(std::move(*listing));
    return true;
}

std::optional<std::string> BatchPaths::next(const std::atomic<bool>& stop) {
    while (!stop) {
        if (standardInput_) {
            if (std::optional<std::string> line = standardInput_->next(stop)) return line;
            standardInput_.reset();
            continue;
        }
        if (!listings_.empty()) {
            Listing& top = listings_.back();
            if (top.next == top.entries.size()) {
                listings_.pop_back();
                continue;
            }
            const fs::path path = top.entries[top.next++];
            std::error_code error;
            // Only sub-directories reach here as directories, because Listing::of admitted no
            // other directory.
            if (recursive_ && fs::is_directory(fs::symlink_status(path, error))) {
                --top.directoriesAhead;
                if (std::optional<Listing> inner = Listing::of(path, recursive_)) {
                    listings_.push_back(std::move(*inner));
                } else {
                    return path.string();  // unreadable: fitting it says why
                }
                continue;
            }
            return path.string();
        }
        if (nextArgument_ == arguments_.size()) return std::nullopt;
        // Decrementing as the argument is consumed keeps unlistedAhead_ counting only from
        // nextArgument_ on.
        if (unlisted_[nextArgument_]) --unlistedAhead_;
        const std::string argument = arguments_[nextArgument_++];
        if (argument == "-") {
            standardInput_ = std::make_unique<LineReader>(STDIN_FILENO);
            continue;
        }
        if (!openArgument(argument)) return argument;
    }
    return std::nullopt;
}

}  // namespace velmora::cli
