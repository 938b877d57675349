#include "data/dispersions.h"

namespace velmora {

// Summed in point order from 0 with divisor N, exactly as written, so results are reproducible.
void Dispersions(AnalysisState& s) {
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = s.PointCount(p);
        double sum = 0;
        for (int k = 1; k <= n; ++k) sum += s.ObsValue(p, k);
        const double mean = sum / n;
        double squares = 0;
        for (int k = 1; k <= n; ++k) {
            const double residual = mean - s.ObsValue(p, k);
            squares += residual * residual;
        }
        s.Dispersion(p) = squares / n;
    }
}

}  // namespace velmora
