#pragma once

// Runs the built velmora-cli through the shell and captures its standard output, its standard error
// and its exit status.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::testing {

struct CliRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The text as one single-quoted shell word.
inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// `arguments` are shell words and may end in redirections; `environment` holds assignments such as
// "LC_ALL=C" that apply to the tool alone.
inline CliRun runCli(const std::string& arguments, const std::string& environment = "") {
    CliRun run;
    char errName[] = "/tmp/velmora-cli-stderr-XXXXXX";
    const int errFile = ::mkstemp(errName);
    if (errFile < 0) return run;
    ::close(errFile);
    const std::string command =
        environment + " " + quoted(VELMORA_CLI) + " " + arguments + " 2>" + quoted(errName);
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
        const int raw = ::pclose(pipe);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::ifstream err(errName, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    ::unlink(errName);
    return run;
}

}  // namespace velmora::testing
