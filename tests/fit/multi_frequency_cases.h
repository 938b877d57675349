#pragma once

// Observation sets of several shared frequencies for the tests and the benchmark: every process a
// level and a sum of sinusoids at the shared frequencies with its own amplitudes and phases, plus
// Gaussian noise, at uneven times.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/analysis_state.h"
#include "data/dispersions.h"

namespace velmora::testing {

struct MultiTruth {
    std::vector<double> B;
    std::vector<double> M;                 // by process from 0
    std::vector<std::vector<double>> A, C;  // [process][frequency]
    double noise = 1;                      // the noise's standard deviation
};

struct MultiShape {
    std::vector<int> points;  // per process
    double span = 100;
    double origin = 0;        // times lie in [origin, origin + span)
    bool weighted = false;    // every point then carries the noise's sigma
};

// Fills s with the truth's model sampled at uniformly random times, noise drawn from `seed`.
inline void sampleMulti(AnalysisState& s, const MultiShape& shape, const MultiTruth& truth, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss;
    s.Weighted = shape.weighted;
    s.ProcessCount = static_cast<int>(shape.points.size());
    s.sizeForProcesses(s.ProcessCount);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const auto q = static_cast<std::size_t>(p - 1);
        const int n = shape.points[q];
        std::vector<double> times, values, sigmas;
        for (int k = 0; k < n; ++k) {
            const double tau = shape.span * unit(engine);
            double x = truth.M[q] + truth.noise * gauss(engine);
            for (std::size_t j = 0; j < truth.B.size(); ++j) x += truth.A[q][j] * std::sin(truth.B[j] * tau + truth.C[q][j]);
            times.push_back(shape.origin + tau);
            values.push_back(x);
            sigmas.push_back(truth.noise);
        }
        s.PointCount(p) = n;
        s.ObsTime.adoptRow(p, std::move(times));
        s.ObsValue.adoptRow(p, std::move(values));
        if (shape.weighted) s.ObsSigma.adoptRow(p, std::move(sigmas));
    }
    Dispersions(s);
}

// The same amplitudes and phases for every process (phases turned a little from one to the next).
inline MultiTruth sharedTruth(const std::vector<double>& B, const std::vector<double>& A, int processes, double noise) {
    MultiTruth truth;
    truth.B = B;
    truth.noise = noise;
    for (int p = 0; p < processes; ++p) {
        truth.M.push_back(10.0 * p - 3);
        truth.A.push_back(A);
        std::vector<double> C;
        for (std::size_t j = 0; j < B.size(); ++j) C.push_back(0.4 + 0.9 * static_cast<double>(j) + 0.7 * p);
        truth.C.push_back(C);
    }
    return truth;
}

}  // namespace velmora::testing
