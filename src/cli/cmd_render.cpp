#include <cstdio>

#include "cli/commands.h"

namespace velmora::cli {

int runRender(const CommonOptions&, const RenderOptions&) {
    std::fprintf(stderr, "velmora-cli: render is not built yet\n");
    return kUsage;
}

}  // namespace velmora::cli
