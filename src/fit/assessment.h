#pragma once

// What a user needs beside the fitted values to trust them: their standard errors, the next-best
// answers (and exact aliases, which fit equally well), and warnings with a code and a message.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis_state.h"
#include "data/reader.h"
#include "fit/periodogram.h"
#include "fit/significance.h"
#include "fit/uncertainty.h"

namespace velmora {

struct Alternative {
    double B = 0;
    double period = 0;     // 6.283185307 / B, as the result text writes the period
    double deviation = 0;
    bool alias = false;    // fits exactly as well as the fitted frequency
};

// The fit builds no sentences: a warning is a code and the values its message names; the report's
// message catalogue words it in the language the front end chose.
struct FitWarning {
    // alias, close-alternative, period-exceeds-span, poor-fit, data-cut, few-points, beyond-band,
    // not-significant, weak-process
    std::string code;
    // alias, close-alternative: B, period (close-alternative also its deviation); period-exceeds-span:
    // the time span; poor-fit: the deviation; data-cut: processes, points and numbers left out;
    // beyond-band: B, period; not-significant: the FAP; weak-process: the amplitude's p-value (and
    // the process).
    std::vector<double> values;
    std::vector<int> processes;  // few-points: the processes concerned
};

struct FitAssessment {
    FitUncertainty sigma;
    std::vector<Alternative> alternatives;  // at most three, lowest deviation first
    std::vector<FitWarning> warnings;
    FitSignificance significance;
};

inline constexpr double kPoorFit = 0.9;              // a deviation this high explains almost nothing
inline constexpr double kCloseAlternative = 1.1;     // a distinct minimum within 10% of the best

// For the Fit values as they stand (normalised, FitDeviation their deviation); minima are the
// periodogram's floors; beyond, the deepest floor found above the searched band (named when it is
// deeper than the answer and not its exact alias). Needs Dispersion(p) > 0 and finite for every
// process. band is the periodogram's upper frequency (0: the default one), over which the
// false-alarm probability counts the chances noise had.
FitAssessment assessFit(const AnalysisState& s, std::span<const PeriodogramMinimum> minima,
                        const std::optional<PeriodogramMinimum>& beyond = std::nullopt, double band = 0);

// Puts the bootstrap's FAP in place of the analytic one, and the warnings that follow from it.
void useBootstrap(FitAssessment& assessment, double fap, int resamplings);


// The data-cut warning, for a file that held more processes, points or numbers than were used.
FitWarning dataCutWarning(long long droppedProcesses, long long droppedPoints, unsigned long long droppedNumbers);

// Adds that warning to a fit of what the load gave, when the load left data out.
void addDataCutWarning(FitAssessment& assessment, const ReadOutcome& load);

}  // namespace velmora
