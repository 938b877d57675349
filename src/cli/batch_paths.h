#pragma once

// The files a batch fits, in order, produced one at a time so that memory does not grow with their
// number: each PATH argument in turn, a file as it is, a directory as its *.txt, *.csv and *.tsv
// files (name order; with `recursive`, sub-directories too, depth first), and "-" as the lines of
// standard input.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

// Lines of a file descriptor read without the C++ streams, so that a waiting read can give up when
// the batch is stopped. A trailing CR is dropped; empty lines are skipped.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // The next line, or nothing at the end of the input, on a read error, or once `stop` is set.
    std::optional<std::string> next(const std::atomic<bool>& stop);

private:
    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
};

class BatchPaths {
public:
    BatchPaths(std::vector<std::string> arguments, bool recursive);
    ~BatchPaths();
    BatchPaths(const BatchPaths&) = delete;
    BatchPaths& operator=(const BatchPaths&) = delete;

    // The next file to fit, or nothing when all are given or `stop` is set. A directory that cannot
    // be listed is given as itself: fitting it says why it cannot be read.
    std::optional<std::string> next(const std::atomic<bool>& stop);

    // How many files are still to come, when that is known without reading further: not while
    // standard input or a directory not yet listed lies ahead.
    [[nodiscard]] std::optional<std::size_t> remainingIfKnown() const;

private:
    struct Listing;
    bool openArgument(const std::string& argument);

    std::vector<std::string> arguments_;
    std::size_t nextArgument_ = 0;
    bool recursive_;
    std::unique_ptr<LineReader> standardInput_;
    std::vector<Listing> listings_;  // directories being walked, innermost last
    // Arguments from nextArgument_ on that are "-" or directories: while any is left, the count of
    // files to come is not known.
    std::size_t unlistedAhead_ = 0;
    std::vector<bool> unlisted_;
};

// Whether a batch takes a file it finds in a directory: "*.txt", "*.csv" or "*.tsv" in any case, not
// hidden.
bool isListedName(const std::string& name);

}  // namespace velmora::cli
