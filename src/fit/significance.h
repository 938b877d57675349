#pragma once

// How likely noise alone is to give a fit this good. The statistic is the fit's own measure: the
// mean over processes of d_p = (weighted) residual squares / (weighted) squares about the mean,
// minimised over the searched band (0, band]. Under the null hypothesis (independent Gaussian
// noise, every process with its own level and variance) d_p at one fixed frequency follows
// Beta((N_p - 3) / 2, 1): two sine parameters over a floating mean.
//
// The false-alarm probability (FAP) bounds the chance that the deepest minimum anywhere in the band
// is at least as deep: the tail at one frequency plus the expected number of down-crossings of the
// level across the band (Rice's formula, Davies' bound). For one process this is Baluev's bound for
// the floating-mean periodogram. For several, the tail of the mean of independent Beta variables
// comes from a saddle-point approximation, and the crossing rate pools every process's spread of
// times, as the variance of the statistic's slope in B combines them.
//
// The amplitude test: per process, the F-test of the three-parameter model against the level alone
// at the fitted frequency, F = ((TSS - RSS) / 2) / (RSS / (N - 3)); its p-value is d^((N - 3) / 2).

#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/analysis_state.h"

namespace velmora {

inline constexpr double kSignificanceLevel = 0.01;  // below this a period (or an amplitude) counts as real

// One process as the null distribution sees it.
struct ProcessSample {
    int points = 0;            // N; a process of 3 points or fewer fits any frequency exactly and tells nothing
    double deviation = 1;      // d at the frequency tested
    double timeVariance = 0;   // variance of the times (weighted by 1/sigma^2 where the data carry errors)
};

// P(noise gives, at one fixed frequency, a mean deviation this low or lower) over the processes that
// have more than 3 points; 1 when none has.
double singleFrequencyTail(std::span<const ProcessSample> processes);

// The analytic FAP of the deepest minimum over (0, band] (band in angular frequency, as B).
double analyticFap(std::span<const ProcessSample> processes, double band);

// The stopping rule of the several-frequencies fit: the pooled likelihood-ratio statistic
// L = sum_p ((N_p - 3) / 2) (-log d_p). Under noise at one fixed frequency every term is Exp(1), so L
// is Gamma(P, 1) exactly, and a process whose amplitude is large weighs as much as its evidence
// rather than at most 1 / P of a mean. The FAP adds the expected up-crossings of L across the band,
// with the slope's variance pooled as for the mean. Equal to analyticFap for one process.
double pooledLikelihoodFap(std::span<const ProcessSample> processes, double band);

// Q(shape, x), the regularised upper incomplete gamma function for a whole shape >= 1: the chance
// that a Gamma(shape, 1) variable exceeds x.
double gammaUpperTail(int shape, double x);

// Baluev's bound for one process (the floating-mean periodogram with the standard normalisation,
// in angular frequency): the FAP of the power z = 1 - deviation.
double baluevFap(int points, double deviation, double timeVariance, double band);

// The F statistic of the amplitude and its p-value for N points and deviation d; NaN for N <= 3.
double amplitudeF(int points, double deviation);
double amplitudePValue(int points, double deviation);

// A process's variance of times, weighted by 1/sigma^2 where the state is weighted.
double timeVariance(const AnalysisState& s, int p);

struct FitSignificance {
    double fap = std::numeric_limits<double>::quiet_NaN();  // NaN: not assessed
    std::string method = "baluev";   // or "bootstrap"
    int resamplings = 0;             // of the bootstrap
    std::vector<double> amplitudeP;  // per process (index p - 1); NaN where it has 3 points or fewer
    [[nodiscard]] bool significant() const { return fap <= kSignificanceLevel; }
};

// For the Fit values as they stand and the band the periodogram searched.
FitSignificance significanceOf(const AnalysisState& s, double band);

inline constexpr int kBootstrapResamplings = 1000;

// The FAP by resampling, for users who distrust the Gaussian assumption: every process's values
// (with their errors, where weighted) permuted among its times, the periodogram's deepest minimum
// over (0, band] found again, and (1 + the count of resamplings at least as deep as the data's) /
// (resamplings + 1). The same for every count of threads (0: one per hardware thread): each
// resampling draws from its own stream of the seed.

struct FapLevel {
    double fap = 0;
    double deviation = 0;
};

// The data's deepest minimum and the resamplings' (a grid point or a valley's vertex, alike for both).
struct Resampled {
    double observed = 1;
    std::vector<double> deepest;
    [[nodiscard]] double fap() const;
    // The depths a share 0.1, 0.01 and 0.001 of the resamplings reached, as many as their count tells.
    [[nodiscard]] std::vector<FapLevel> levels() const;
};

// cancel, when given and set, stops the work early: the result is then incomplete and not to be used.
Resampled resampledMinima(const AnalysisState& s, double band, int resamplings, std::uint64_t seed, unsigned threads = 0,
                          const std::atomic<bool>* cancel = nullptr);
double bootstrapFap(const AnalysisState& s, double band, int resamplings, std::uint64_t seed, unsigned threads = 0);

// The mean deviation (the periodogram's measure) whose FAP is `fap`, for processes of these shapes
// (their deviations are ignored); NaN where no process has more than 3 points.
double deviationAtFap(std::span<const ProcessSample> processes, double band, double fap);

// The depths of the periodogram at FAP 0.1, 0.01 and 0.001, shallowest first; empty where no process
// has more than 3 points.
std::vector<FapLevel> fapLevels(const AnalysisState& s, double band);

// The analytic FAP of a periodogram minimum of this mean deviation on s's times.
double fapOfDepth(const AnalysisState& s, double band, double meanDeviation);

}  // namespace velmora
