#pragma once

// Sequential reading of an observation file in fixed-size chunks, so memory stays the same whatever
// the file's size or line length. Only regular files are read: a directory, a named pipe or a device
// is refused at once (the open never waits on a pipe).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "data/load_problem.h"

namespace velmora {

class ObservationFile {
public:
    // Opens path; on failure isOpen() is false and problem() says why.
    explicit ObservationFile(const std::string& path);
    ~ObservationFile();
    ObservationFile(const ObservationFile&) = delete;
    ObservationFile& operator=(const ObservationFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    // The next chunk of the file; empty at the end of the file or after a read error (then
    // failed() is true and problem() says why).
    std::string_view nextChunk();

    bool failed() const { return problem_.any(); }
    const LoadProblem& problem() const { return problem_; }

private:
    static constexpr std::size_t kChunkSize = 64 * 1024;

    int descriptor_ = -1;
    LoadProblem problem_;
    std::array<char, kChunkSize> buffer_{};
};

}  // namespace velmora
