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

std::string withLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

bool writeStandardOutput(std::string_view text) {
    errno = 0;
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    if (std::cout) return true;
    const int error = errno;
    complain(std::string("Cannot write standard output: ") + (error != 0 ? std::strerror(error) : "write error") + ".");
    return false;
}

}  // namespace velmora::cli
