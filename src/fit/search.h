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

struct SearchOptions {
    bool refine = true;
    unsigned threads = 0;      // of the restarts and the refinement; 0: one per hardware thread
    double maxFrequency = 0;   // the periodogram's upper frequency; 0: pi / the median time step
    bool assess = true;        // standard errors, alternatives and warnings of the result
};

enum class FitStatus {
    Fitted,   // the Fit values describe the loaded data
    Refused,  // the data cannot be scored; Fit and Best values are untouched
};

struct FitOutcome {
    FitStatus status = FitStatus::Fitted;
    bool refined = false;                 // the refinement lowered the deviation and was kept
    std::vector<int> constantProcesses;   // when refused: processes whose values are all equal
    std::vector<int> tooWideProcesses;    // when refused: processes whose spread overflows
    FitAssessment assessment;             // when fitted: errors, alternatives, warnings
    Periodogram periodogram;              // the global stage's, when it ran (not for the search alone)
};

// Fits ProcessCount processes. Refuses (and changes nothing) when some process has dispersion 0
// or a dispersion too large to be represented. Entries above ProcessCount are never touched.
// Without the refinement the result is the search's own, FitDeviation being its running value;
// with it, FitDeviation is the measure of the normalised values as they stand.
FitOutcome MyBrain(AnalysisState& s, RandomSource& random, const SearchOptions& options = {});

}  // namespace velmora
