#pragma once

// Counting loops with a fractional step, as the plot draws its dots and samples: the value starts at
// `from`, grows by repeated addition of `step` and the body runs while it has not passed `to`
// (downward for a negative step). A loop whose end lies on the wrong side of its start runs not at
// all; a zero or non-finite step or bound runs not at all; a loop stops once the addition no longer
// changes the value or after `maxPasses`, so odd scales can never make it endless or huge.

#include <cmath>
#include <cstdint>

namespace velmora {

inline constexpr std::int64_t kMaxLoopPasses = 1 << 22;

template <typename Body>
void forStep(double from, double to, double step, Body&& body,
             std::int64_t maxPasses = kMaxLoopPasses) {
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || step == 0) return;
    double value = from;
    for (std::int64_t pass = 0; pass < maxPasses; ++pass) {
        if (step > 0 ? value > to : value < to) return;
        body(value);
        const double next = value + step;
        if (next == value) return;
        value = next;
    }
}

}  // namespace velmora
