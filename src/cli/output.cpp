/*
 * Sends every standard-error message through complain, which prefixes the tool's name and adds a
 * newline; complainAbout first names the file, and writeStandardOutput reports a failed write the
 * same way.
 */
#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/session.h"

namespace velmora::cli {

void complain(std::string_view message) {
    std::string line = "velmora-cli: ";
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

std::string displayName(const std::string& file) {
    return isStandardInput(file) ? std::string(kStandardInputName) : file;
}

void complainAbout(const std::string& file, std::string_view message) {
    std::string line = displayName(file);
    line += ": ";
    line += message;
    complain(line);
}

bool writeStandardOutput(std::string_view text) {
    // Cleared so that an errno left by an earlier call is not reported as the cause; a failure
    // that sets none is reported as write error.
    errno = 0;
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    if (std::cout) return true;
    const int error = errno;
    complain(std::string("Cannot write standard output: ") + (error != 0 ? std::strerror(error) : "write error") + ".");
    return false;
}

}  // namespace velmora::cli
