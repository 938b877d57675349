#pragma once

// Runs the built velmora-cli through the shell and captures its standard output and exit status.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace velmora::testing {

struct CliRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
};

// The text as one single-quoted shell word.
inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

inline CliRun runCli(const std::string& arguments) {
    const std::string command = quoted(VELMORA_CLI) + " " + arguments + " 2>/dev/null";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

}  // namespace velmora::testing
