#pragma once

// Standard errors of a fit, from the covariance of the estimator at the fitted values. The fit
// minimises the general relative deviation, a sum of squared residuals weighted per process by
// 1 / (ProcessCount * N * dispersion), not by 1 / noise variance; so the covariance takes the
// sandwich form H^-1 (J' W S W J) H^-1, with H = J' W J, the weights W, and S each process's noise
// variance from its residuals (residual squares over N - 3 - 1/ProcessCount: its own three
// parameters and its share of the common frequency). A process of 3 points or fewer has no noise
// estimate; it adds no noise to the frequency's error and has no errors of its own.

#include <array>
#include <optional>

#include "core/analysis_state.h"

namespace velmora {

// Why a process has no standard errors of its own.
enum class SigmaWithheld {
    None,
    FewPoints,              // 3 points or fewer: its own three parameters take them all
    FewDegreesOfFreedom,    // N - 3 - 1/ProcessCount is not above 0 (one process of 4 points)
};

struct FitUncertainty {
    std::optional<double> B, period;
    // Indexed by process number 1..ProcessCount (index 0 unused).
    std::array<std::optional<double>, kMaxProcesses + 1> M{}, A{}, C{};
    std::array<bool, kMaxProcesses + 1> noiseKnown{};
    std::array<SigmaWithheld, kMaxProcesses + 1> withheld{};
    std::array<double, kMaxProcesses + 1> degreesOfFreedom{};  // N - 3 - 1/ProcessCount
};

// For the Fit values as they stand. Needs Dispersion(p) > 0 and finite for every process.
FitUncertainty fitUncertainty(const AnalysisState& s);

}  // namespace velmora
