#pragma once

// Several shared frequencies: F_p(t) = M_p + sum_k A_pk sin(B_k t + C_pk), k = 1..K, one set of
// frequencies B_k for every process, a level per process and an amplitude and phase per process and
// frequency. The measure is the fit's own general relative deviation (weighted where the data carry
// errors): the mean over processes of sum w r^2 / sum w (x - weighted mean)^2.
//
// Prewhitening: the single-frequency fit is the first term; each further frequency starts at the
// deepest minimum of the shared periodogram of the residuals, and then every parameter is refitted
// together by nonlinear least squares from the previous solution plus the new term. A refit is
// kept only where it does not score worse than the start it came from.

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "core/analysis_state.h"
#include "fit/assessment.h"
#include "fit/periodogram.h"

namespace velmora {

inline constexpr int kMaxFrequencies = 10;  // `auto` stops here at the latest

// How a frequency relates to stronger ones (terms found before it), within 3 sigma.
struct TermLabel {
    enum class Kind { None, Harmonic, Combination };
    Kind kind = Kind::None;
    int order = 0;          // Harmonic: B = order * B_of
    int of = 0;             // Harmonic: the 1-based term it is a harmonic of (usually 1)
    int first = 0, second = 0;  // Combination: B = B_first + sign * B_second (1-based terms)
    int sign = +1;
};

struct SharedFrequency {
    double B = 0;
    double period = 0;  // 6.283185307 / B (kFullTurn), as the single fit reports its period
    double sigmaB = std::numeric_limits<double>::quiet_NaN();  // NaN: no error known
    // The first term's: the single fit's FAP. A further term's: the FAP of the pooled likelihood ratio
    // (pooledLikelihoodFap) of what the refitted model leaves of the residuals it was found in, each
    // process counting the points the earlier terms left it.
    double fap = std::numeric_limits<double>::quiet_NaN();
    TermLabel label;
};

struct ProcessTermValues {
    double A = 0, C = 0;  // A >= 0, C in [0, 2 pi)
    double sigmaA = std::numeric_limits<double>::quiet_NaN();
    double sigmaC = std::numeric_limits<double>::quiet_NaN();
};

struct ProcessModel {
    double M = 0;
    double sigmaM = std::numeric_limits<double>::quiet_NaN();
    std::vector<ProcessTermValues> terms;  // one per frequency, in the fit's order
};

struct MultiFrequencyFit {
    std::vector<SharedFrequency> frequencies;  // in the order found: the strongest first
    std::vector<ProcessModel> processes;       // index p - 1
    double deviation = 1;                      // the whole model's measure
    std::vector<double> stepDeviations;        // after each step's refit (stepDeviations.back() == deviation)
    // close-frequencies (values: B_i, B_j; the pair the span cannot resolve); fewer-frequencies (values:
    // the count asked for, the count fitted; an exact count the data could not give, the fit ending
    // early where the residuals offer no further minimum or the processes no further points)
    std::vector<FitWarning> warnings;
    bool stoppedBySignificance = false;        // `auto` ended because the next frequency was not significant

    [[nodiscard]] int count() const { return static_cast<int>(frequencies.size()); }
};

struct MultiFrequencyOptions {
    int count = 0;                  // fit exactly this many frequencies; 0: automatic
    int maxCount = kMaxFrequencies; // automatic: at most this many
    double fapLevel = kSignificanceLevel;  // automatic: a further frequency is accepted while its FAP <= this
    double maxFrequency = 0;        // the residual periodogram's upper frequency; 0: the single fit's band
    unsigned threads = 0;
};

// From the single-frequency fit as the state holds it (Fit values normalised, as MyBrain and the
// refinement leave them), which becomes the first term unchanged when count is 1. Needs
// Dispersion(p) > 0 and finite for every process.
MultiFrequencyFit fitFrequencies(const AnalysisState& s, const MultiFrequencyOptions& options);

// One step further: the next frequency from the residual periodogram, then the joint refit. Nothing
// when the residuals have no minimum to offer (or, automatic, when it is not significant: then the
// caller keeps `fit`).
std::optional<MultiFrequencyFit> addFrequency(const AnalysisState& s, const MultiFrequencyFit& fit,
                                              const MultiFrequencyOptions& options);

// The fit with its last frequency dropped and the rest refitted; the single-frequency fit when one is left.
MultiFrequencyFit removeLastFrequency(const AnalysisState& s, const MultiFrequencyFit& fit);

// The model's value for process p (1-based) at time t.
double modelValue(const MultiFrequencyFit& fit, int p, double t);

// The shared periodogram of the residuals of `fit` (the data minus the whole model), on the same grid
// a single-frequency periodogram of the data would use.
Periodogram residualPeriodogram(const AnalysisState& s, const MultiFrequencyFit& fit, double maxFrequency = 0);

}  // namespace velmora
