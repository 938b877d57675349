#pragma once

#include "core/analysis_state.h"

namespace velmora {

// Dispersion(p): population variance of process p's values, for p = 1..ProcessCount.
void Dispersions(AnalysisState& s);

}  // namespace velmora
