#pragma once

// The points a load left in the state, process by process, as (time, value) pairs: what a test
// compares with the points a text should give.

#include <utility>
#include <vector>

#include "core/analysis_state.h"

namespace velmora::testing {

using Point = std::pair<double, double>;
using Processes = std::vector<std::vector<Point>>;

inline Processes processesOf(const AnalysisState& s) {
    Processes result;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        std::vector<Point> points;
        for (int k = 1; k <= s.PointCount(p); ++k) points.emplace_back(s.ObsTime(p, k), s.ObsValue(p, k));
        result.push_back(std::move(points));
    }
    return result;
}

}  // namespace velmora::testing
