#pragma once

// The search written out step by step, the way it is described, without any of the real search's
// shortcuts: every trial stores into the Fit variable and evaluates the measure afresh, restarts run
// one after another. The tests and the benchmark hold the real search against it bit for bit. It
// has its own measures, so that a change in the program's measures or in the fast search's copy of
// their arithmetic shows as a difference.

#include <cmath>

#include "core/analysis_state.h"
#include "core/random_source.h"

namespace velmora::literal {

// A process's mean squared residual over its dispersion, each operation in its stated order.
inline double OtnOtkl(const AnalysisState& s, int p) {
    double sum = 0;
    for (int k = 1; k <= s.PointCount(p); ++k) {
        double f = s.FitB * s.ObsTime(p, k);
        f = f + s.FitC(p);
        f = std::sin(f);
        f = s.FitA(p) * f;
        f = s.FitM(p) + f;
        const double residual = f - s.ObsValue(p, k);
        sum = sum + residual * residual;
    }
    sum = sum / s.PointCount(p);
    return sum / s.Dispersion(p);
}

inline double GeneralOtnOtkl(const AnalysisState& s) {
    double sum = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) sum = sum + literal::OtnOtkl(s, p);
    return sum / s.ProcessCount;
}

template <typename Measure>
void lineSearch(double& q, double firstStep, Measure measure, double& reference, bool& settled) {
    double step = firstStep;
    do {
        q = q + step;
        const double trial = measure();
        if (reference - trial > 1e-7) {
            reference = trial;
            step = 2 * step;
            settled = false;
        } else {
            q = q - step;
            step = step / 2;
        }
    } while (std::fabs(step) >= 1e-7);
}

inline void MyBrain(AnalysisState& s, RandomSource& random) {
    random.reseedFromClock();
    s.BestDeviation = 8888888888.0;
    for (int restart = 1; restart <= 100; ++restart) {
        for (int p = 1; p <= s.ProcessCount; ++p) {
            const int n = s.PointCount(p);
            double sum = 0;
            for (int k = 1; k <= n; ++k) sum = sum + s.ObsValue(p, k);
            s.FitM(p) = sum / n;
            sum = 0;
            for (int k = 1; k <= n; ++k) sum = sum + std::fabs(s.FitM(p) - s.ObsValue(p, k));
            s.FitA(p) = sum / n;
            s.FitC(p) = static_cast<double>(2.0f * random.next()) * 3.1415926535;
        }
        s.FitB = -std::log(static_cast<double>(1.0f - random.next()));
        s.FitDeviation = literal::GeneralOtnOtkl(s);

        bool settled = true;
        do {
            settled = true;
            for (int p = 1; p <= s.ProcessCount; ++p) {
                double d = literal::OtnOtkl(s, p);
                const auto process = [&s, p] { return literal::OtnOtkl(s, p); };
                lineSearch(s.FitM(p), +2e-7, process, d, settled);
                lineSearch(s.FitM(p), -2e-7, process, d, settled);
                lineSearch(s.FitA(p), +2e-7, process, d, settled);
                lineSearch(s.FitA(p), -2e-7, process, d, settled);
                lineSearch(s.FitC(p), +2e-7, process, d, settled);
                lineSearch(s.FitC(p), -2e-7, process, d, settled);
            }
            const auto general = [&s] { return literal::GeneralOtnOtkl(s); };
            lineSearch(s.FitB, +2e-7, general, s.FitDeviation, settled);
            lineSearch(s.FitB, -2e-7, general, s.FitDeviation, settled);
        } while (!settled);

        if (s.FitDeviation < s.BestDeviation) {
            s.BestDeviation = s.FitDeviation;
            for (int p = 1; p <= s.ProcessCount; ++p) {
                s.BestM(p) = s.FitM(p);
                s.BestA(p) = s.FitA(p);
                s.BestC(p) = s.FitC(p);
            }
            s.BestB = s.FitB;
        }
    }

    s.FitDeviation = s.BestDeviation;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        s.FitM(p) = s.BestM(p);
        s.FitA(p) = s.BestA(p);
        s.FitC(p) = s.BestC(p);
    }
    s.FitB = s.BestB;

    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (s.FitA(p) < 0) {
            s.FitA(p) = std::fabs(s.FitA(p));
            s.FitC(p) = s.FitC(p) + 3.1415926535;
        }
    }
    if (s.FitB < 0) {
        s.FitB = std::fabs(s.FitB);
        for (int p = 1; p <= s.ProcessCount; ++p) s.FitC(p) = -s.FitC(p) + 3.1415926535;
    }
    for (int p = 1; p <= s.ProcessCount; ++p) {
        while (s.FitC(p) < 0) s.FitC(p) = s.FitC(p) + 6.283185307;
        while (s.FitC(p) >= 6.283185307) s.FitC(p) = s.FitC(p) - 6.283185307;
    }
}

}  // namespace velmora::literal
