#pragma once

// Observation sets for the fit tests and the benchmark, generated from a fixed seed: sums of a
// shared sinusoid and uniform noise, shaped like the demonstration set or as large as the tables go.

#include <cmath>
#include <cstdint>
#include <random>

#include "core/analysis_state.h"
#include "data/dispersions.h"

namespace velmora::testing {

struct SinusoidSet {
    int processes = 1;
    int minPoints = 5;
    int maxPoints = 24;
    double minB = 0.05;
    double maxB = 1.0;
    double maxTime = 20;
    double noise = 0.5;  // noise amplitude as a share of each process's amplitude
    double firstTime = 0;  // times lie in [firstTime, firstTime + maxTime)
};

struct TrueFit {
    double B = 0;
    Table1<double, kMaxProcesses> M, A, C;
};

inline TrueFit generate(AnalysisState& s, const SinusoidSet& shape, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TrueFit truth;
    truth.B = shape.minB + (shape.maxB - shape.minB) * unit(engine);
    s.ProcessCount = shape.processes;
    for (int p = 1; p <= shape.processes; ++p) {
        const int n = shape.minPoints +
                      static_cast<int>(unit(engine) * (shape.maxPoints - shape.minPoints + 1)) %
                          (shape.maxPoints - shape.minPoints + 1);
        s.PointCount(p) = n;
        truth.M(p) = 10 * unit(engine) - 2;
        truth.A(p) = 0.5 + 9.5 * unit(engine);
        truth.C(p) = 6.283185307 * unit(engine);
        for (int k = 1; k <= n; ++k) {
            const double t = shape.firstTime + shape.maxTime * unit(engine);
            s.ObsTime(p, k) = t;
            s.ObsValue(p, k) = truth.M(p) + truth.A(p) * std::sin(truth.B * t + truth.C(p)) +
                               truth.A(p) * shape.noise * (unit(engine) - 0.5);
        }
    }
    Dispersions(s);
    return truth;
}

// Like the program's demonstration set: 1-3 processes of 5-24 points, B below 1, times 0-20,
// single-precision times, noise of half the amplitude.
inline void generateDemo(AnalysisState& s, std::uint64_t seed) {
    std::mt19937 engine(static_cast<std::uint32_t>(seed));
    std::uniform_real_distribution<float> rnd(0.0f, 1.0f);
    s.ProcessCount = static_cast<int>(rnd(engine) * 3 + 1);
    const float b = rnd(engine);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        s.PointCount(p) = static_cast<int>(rnd(engine) * 20 + 5);
        const float m = rnd(engine) * 10;
        const float a = rnd(engine) * 10;
        const double c = rnd(engine) * 2 * 3.1415926535;
        for (int k = 1; k <= s.PointCount(p); ++k) {
            const float t = rnd(engine) * 20;
            s.ObsTime(p, k) = t;
            s.ObsValue(p, k) = m + a * std::sin(b * static_cast<double>(t) + c) + a * (rnd(engine) - 0.5);
        }
    }
    Dispersions(s);
}

}  // namespace velmora::testing
