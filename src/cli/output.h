#pragma once

// What the tool writes: the result on standard output, pictures to files, and messages on standard
// error. A result that did not reach its destination (a full disk, a closed pipe when SIGPIPE is
// ignored) must not end in success, and a failed run leaves no output behind.
//
// A closed pipe normally raises SIGPIPE, which ends the tool at once with the signal's status, as
// it ends any other filter; when the caller ignores SIGPIPE, the write fails with EPIPE instead and
// is reported here.

#include <string>
#include <string_view>

namespace velmora::cli {

// Every message on standard error is one line "velmora-cli: <what is wrong>".
void complain(std::string_view message);

// "velmora-cli: <file>: <what is wrong>", the file as the user named it ("standard input" for -).
void complainAbout(const std::string& file, std::string_view message);

// How messages name a FILE argument.
std::string displayName(const std::string& file);

// Writes `text` to standard output and flushes it. On failure says so on standard error, naming
// standard output and the cause, and returns false.
bool writeStandardOutput(std::string_view text);

}  // namespace velmora::cli
