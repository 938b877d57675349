#include <cstdio>

#include "cli/commands.h"

namespace velmora::cli {

int runFit(const CommonOptions&, const FitOptions&) {
    std::fprintf(stderr, "velmora-cli: fit is not built yet\n");
    return kUsage;
}

}  // namespace velmora::cli
