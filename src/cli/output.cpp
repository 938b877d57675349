#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace velmora::cli {

bool writeStandardOutput(std::string_view text) {
    errno = 0;
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    if (std::cout) return true;
    const int error = errno;
    std::fprintf(stderr, "velmora-cli: cannot write the output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return false;
}

}  // namespace velmora::cli
