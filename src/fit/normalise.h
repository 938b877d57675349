#pragma once

// The canonical form of a fit: amplitudes and frequency not negative, phases in [0, 6.283185307),
// reached with the program's turn constants as written.

#include "core/analysis_state.h"

namespace velmora {

void normaliseFit(AnalysisState& s);

}  // namespace velmora
