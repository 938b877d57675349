#pragma once

#include "fit/vector_kernels.h"

namespace velmora {

// Puts the processor's widest vector kernels back when a test that tried narrower ones ends, however
// it ends.
struct VectorLanesRestored {
    VectorLanesRestored() = default;
    VectorLanesRestored(const VectorLanesRestored&) = delete;
    VectorLanesRestored& operator=(const VectorLanesRestored&) = delete;
    ~VectorLanesRestored() { useVectorLanes(widestVectorLanes()); }
};

}  // namespace velmora
