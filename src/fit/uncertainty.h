#pragma once

// Standard errors of a fit, from the covariance of the estimator at the fitted values. The fit
// minimises the general relative deviation, a sum of squared residuals weighted per process by
// 1 / (ProcessCount * N * dispersion), not by 1 / noise variance; so the covariance takes the
// sandwich form H^-1 (J' W S W J) H^-1, with H = J' W J, the weights W, and S each process's noise
// variance from its residuals (residual squares over N - 3 - 1/ProcessCount: its own three
// parameters and its share of the common frequency). Weighted data (errors sigma per point) weigh
// each point's squared residual by w = 1/sigma^2 in both the measure and the noise: a point's noise
// variance is the process's scale, estimated from sum w r^2, over its weight. So the errors follow
// the spread of the residuals, and the given sigmas only set how the points compare. A process of 3 points or fewer has no noise
// estimate; it adds no noise to the frequency's error and has no errors of its own.
//
// A phase is given twice: C at the time origin, whose error grows with the origin's distance from
// the data (it carries B's error times that distance), and the phase at the process's own centre
// time, C + B * centre, whose error is that of the data alone.
//
// Each error has its degrees of freedom: a process's noise estimate has N - 3 - 1/ProcessCount;
// an error that mixes several processes' noise has Satterthwaite's effective number, so that
// intervals from Student's t can be given where the count is small.

#include <deque>
#include <optional>

#include "core/analysis_state.h"

namespace velmora {

// Why a process has no standard errors of its own.
enum class SigmaWithheld {
    None,
    FewPoints,              // 3 points or fewer: its own three parameters take them all
    FewDegreesOfFreedom,    // N - 3 - 1/ProcessCount is not above 0 (one process of 4 points)
};

// Values by process number 1..ProcessCount (index 0 unused), as many as the data have; a process
// never set reads as a default value.
template <typename T>
class PerProcess {
public:
    T& operator[](int p) {
        if (p >= static_cast<int>(values_.size())) values_.resize(static_cast<std::size_t>(p) + 1);
        return values_[static_cast<std::size_t>(p)];
    }
    const T& operator[](int p) const {
        static const T none{};
        return p >= 0 && p < static_cast<int>(values_.size()) ? values_[static_cast<std::size_t>(p)] : none;
    }

private:
    std::deque<T> values_;
};

struct FitUncertainty {
    std::optional<double> B, period;
    double frequencyDegreesOfFreedom = 0;  // of B's error and the period's
    PerProcess<std::optional<double>> M, A, C, CCentre;
    PerProcess<double> freedomM, freedomA, freedomC, freedomCCentre;
    // The time CCentre refers to (the mean of the process's times, rounded to a short figure well
    // inside the data's span) and the phase there, C + B * centreTime within [0, 2 pi).
    PerProcess<double> centreTime, centrePhase;
    PerProcess<bool> noiseKnown;
    PerProcess<SigmaWithheld> withheld;
    PerProcess<double> degreesOfFreedom;  // N - 3 - 1/ProcessCount
};

// The centre time of process p as reported: the mean time rounded to a hundredth of the span's
// order of magnitude.
double reportedCentreTime(const AnalysisState& s, int p);

// A two-sided 95% interval.
struct Interval95 {
    double low = 0, high = 0;
};

// value ± t * sigma, t Student's 0.975 quantile for those degrees of freedom; none without an error.
std::optional<Interval95> interval95(double value, const std::optional<double>& sigma, double degreesOfFreedom);

// The period's interval: the frequency's turned over, 2 pi / (B + h) to 2 pi / (B - h), its upper end
// infinite when the frequency's interval reaches 0.
std::optional<Interval95> periodInterval95(double b, const FitUncertainty& u);

// For the Fit values as they stand. Needs Dispersion(p) > 0 and finite for every process.
FitUncertainty fitUncertainty(const AnalysisState& s);

}  // namespace velmora
