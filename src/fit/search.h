#pragma once

// The sinusoid fit: a randomised multi-start coordinate search over every process's level,
// amplitude and phase and the shared frequency, scored by the relative deviation measures, then
// (optionally) a local least-squares refinement, then the canonical form of the parameters.

#include <string>
#include <vector>

#include "core/analysis_state.h"
#include "core/turns.h"
#include "core/random_source.h"
#include "fit/assessment.h"
#include "fit/normalise.h"
#include "fit/periodogram.h"

namespace velmora {

// How the fit looks for the answer. The search: random restarts of a coordinate search, then the
// periodogram's minima and the refinement; its arrays hold at most 10 processes of 100 points.
// The periodogram: its lowest minima, polished, then the refinement; deterministic and of any size.
enum class FitMethod {
    Automatic,  // the search where it can take unweighted data, else the periodogram
    Search,
    Periodogram,
};

struct SearchOptions {
    FitMethod method = FitMethod::Automatic;
    bool refine = true;        // without it, the search alone (the periodogram, and any weighted fit, always refine)
    unsigned threads = 0;      // of the restarts and the refinement; 0: one per hardware thread
    double maxFrequency = 0;   // the periodogram's upper frequency; 0: pi / the median time step
    bool assess = true;        // standard errors, alternatives and warnings of the result
    // The band's periodogram on its fine grid in the outcome (to show or export it); without it
    // the periodogram-first fit of processes of many points takes one coarse grid instead.
    bool finePeriodogram = false;
};

enum class FitStatus {
    Fitted,   // the Fit values describe the loaded data
    Refused,  // the data cannot be scored; Fit and Best values are untouched
};

struct FitOutcome {
    FitStatus status = FitStatus::Fitted;
    FitMethod method = FitMethod::Search;  // the one that ran
    bool refined = false;                 // the refinement lowered the deviation and was kept
    std::vector<int> constantProcesses;   // when refused: processes whose values are all equal
    std::vector<int> tooWideProcesses;    // when refused: processes whose spread overflows
    FitAssessment assessment;             // when fitted: errors, alternatives, warnings
    Periodogram periodogram;              // the global stage's, when it ran (not for the search alone);
                                          // on processes of many points a coarse one unless the fine was asked for
};

// Whether the search can take the data: at most 10 processes of at most 100 points each.
bool searchTakes(const AnalysisState& s);

// The method a fit with these options runs on s: the one asked for, but the periodogram where the
// search cannot take the data; automatically the periodogram for weighted data too, as the
// restarts score the unweighted measure.
FitMethod methodFor(const AnalysisState& s, const SearchOptions& options);

// Fits ProcessCount processes. Refuses (and changes nothing) when some process has dispersion 0
// (or, weighted, no spread among the points that carry weight) or a dispersion too large to be
// represented. Entries above ProcessCount are never touched.
// Without the refinement the result is the search's own, FitDeviation being its running value;
// with it, FitDeviation is the measure of the normalised values as they stand.
FitOutcome MyBrain(AnalysisState& s, RandomSource& random, const SearchOptions& options = {});

}  // namespace velmora
