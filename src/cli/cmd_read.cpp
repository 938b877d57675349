#include <cstdio>

#include "cli/commands.h"

namespace velmora::cli {

int runRead(const CommonOptions&) {
    std::fprintf(stderr, "velmora-cli: read is not built yet\n");
    return kUsage;
}

}  // namespace velmora::cli
