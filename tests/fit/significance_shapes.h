#pragma once

// Fixed shapes of data (times per process, the band) on which the false-alarm probability was
// simulated: the test checks the analytic value against the committed simulation, the bench
// makes the table. Times come from formulas, not from a random engine, so every platform has them.

#include <cmath>
#include <vector>

namespace velmora::testing {

struct SignificanceShape {
    const char* name;
    std::vector<std::vector<double>> times;
    double band;
};

// Uneven times: k plus a fixed irregular fraction, over n steps.
inline std::vector<double> unevenTimes(int n, double offset) {
    std::vector<double> t;
    for (int k = 0; k < n; ++k) t.push_back(offset + k + 0.8 * std::fmod(k * 0.6180339887 + offset * 0.31, 1.0));
    return t;
}

// Even times with a gap after every `run` points.
inline std::vector<double> gappedTimes(int n, int run, double gap) {
    std::vector<double> t;
    for (int k = 0; k < n; ++k) t.push_back(k + (k / run) * gap);
    return t;
}

inline std::vector<SignificanceShape> significanceShapes() {
    return {
        {"one process, 30 uneven", {unevenTimes(30, 0)}, 3.0},
        {"three processes, 20 even", {gappedTimes(20, 20, 0), gappedTimes(20, 20, 0), gappedTimes(20, 20, 0)}, 3.14159},
        {"five processes, 8-40 mixed",
         {unevenTimes(8, 3), gappedTimes(12, 4, 5), unevenTimes(25, 1), gappedTimes(40, 10, 12), unevenTimes(15, 7)},
         2.5},
        {"ten processes, 6 each", std::vector<std::vector<double>>(10, unevenTimes(6, 2)), 2.0},
        {"5 points beside 100", {unevenTimes(5, 40), unevenTimes(100, 0)}, 3.0},
    };
}

}  // namespace velmora::testing
