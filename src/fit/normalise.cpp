#include "fit/normalise.h"

#include <cmath>

#include "core/turns.h"

namespace velmora {

// A negative amplitude turns the phase by half a turn before a negative frequency mirrors it; the
// order shows in the last bits of the phase.
void normaliseFit(AnalysisState& s) {
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (s.FitA(p) < 0) {
            s.FitA(p) = std::fabs(s.FitA(p));
            s.FitC(p) = s.FitC(p) + kHalfTurn;
        }
    }
    if (s.FitB < 0) {
        s.FitB = std::fabs(s.FitB);
        for (int p = 1; p <= s.ProcessCount; ++p) s.FitC(p) = -s.FitC(p) + kHalfTurn;
    }
    for (int p = 1; p <= s.ProcessCount; ++p) {
        // A phase so large that adding a turn no longer changes it would never come into range;
        // the remainder is exact and leaves every reachable phase to the loops below.
        if (std::fabs(s.FitC(p)) > 1e9) s.FitC(p) = std::fmod(s.FitC(p), kFullTurn);
        while (s.FitC(p) < 0) s.FitC(p) = s.FitC(p) + kFullTurn;
        while (s.FitC(p) >= kFullTurn) s.FitC(p) = s.FitC(p) - kFullTurn;
    }
}

}  // namespace velmora
