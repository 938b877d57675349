#include "fit/measures.h"

#include <cmath>

namespace velmora {

// The order of operations is part of the result: the search compares these values with a fixed
// threshold, so the fast search reproduces exactly this arithmetic.
double OtnOtkl(const AnalysisState& s, int p) {
    const int n = s.PointCount(p);
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
        const double f = s.FitM(p) + s.FitA(p) * std::sin(s.FitB * s.ObsTime(p, k) + s.FitC(p));
        const double residual = f - s.ObsValue(p, k);
        sum = sum + residual * residual;
    }
    sum = sum / n;
    return sum / s.Dispersion(p);
}

double GeneralOtnOtkl(const AnalysisState& s) {
    double sum = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) sum = sum + OtnOtkl(s, p);
    return sum / s.ProcessCount;
}

}  // namespace velmora
