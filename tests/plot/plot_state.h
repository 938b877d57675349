/*
 * Fills an AnalysisState by hand for plot tests, without running any analysis. The frame's top is
 * fixed at 0. Processes and their observations are copied in order into the state's 1-based slots.
 * Scales and bands are not set here, so callers run MyScale on the result before drawing.
 */
#pragma once

// Hand-filled analysis states for the plot tests.

#include <utility>
#include <vector>

#include "core/analysis_state.h"

namespace velmora::testing {

using Points = std::vector<std::pair<double, double>>;  // (time, value)

struct Frame {
    double left = 0;
    double right = 0;
    double bottom = 0;
};

// processes[0] becomes process 1, and its points[k - 1] becomes observation k. ProcessCount and
// each PointCount come from the vector sizes, and slots past them are left as the state had them.
inline AnalysisState stateWith(Frame frame, const std::vector<Points>& processes) {
    AnalysisState s;
    s.FrameLeft = frame.left;
    s.FrameTop = 0;
    s.FrameRight = frame.right;
    s.FrameBottom = frame.bottom;
    s.ProcessCount = static_cast<int>(processes.size());
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const Points& points = processes[static_cast<std::size_t>(p - 1)];
        s.PointCount(p) = static_cast<int>(points.size());
        for (int k = 1; k <= s.PointCount(p); ++k) {
            s.ObsTime(p, k) = points[static_cast<std::size_t>(k - 1)].first;
            s.ObsValue(p, k) = points[static_cast<std::size_t>(k - 1)].second;
        }
    }
    return s;
}

}  // namespace velmora::testing
