#pragma once

// Writing the result to standard output. A result that did not reach its destination (a full disk,
// a closed pipe when SIGPIPE is ignored) must not end in success.
//
// A closed pipe normally raises SIGPIPE, which ends the tool at once with the signal's status, as
// it ends any other filter; when the caller ignores SIGPIPE, the write fails with EPIPE instead and
// is reported here.

#include <string_view>

namespace velmora::cli {

// Writes `text` to standard output and flushes it. On failure says so on standard error and
// returns false.
bool writeStandardOutput(std::string_view text);

}  // namespace velmora::cli
