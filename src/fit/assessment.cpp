#include "fit/assessment.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/turns.h"
#include "fit/projected.h"

namespace velmora {

namespace {

Alternative alternativeAt(const ProjectedObjective& g, double b, bool alias) {
    return {b, kFullTurn / b, g.precise(b), alias};
}

void addWarnings(const AnalysisState& s, const FitAssessment& a, std::vector<FitWarning>& out) {
    for (const Alternative& alt : a.alternatives) {
        if (alt.alias) {
            out.push_back({"alias", {alt.B, alt.period}, {}});
            break;
        }
    }
    for (const Alternative& alt : a.alternatives) {
        if (!alt.alias && alt.deviation <= kCloseAlternative * s.FitDeviation) {
            out.push_back({"close-alternative", {alt.B, alt.period, alt.deviation}, {}});
            break;
        }
    }
    const double span = timeSpan(s);
    if (s.FitB > 0 && kFullTurn / s.FitB > span) out.push_back({"period-exceeds-span", {span}, {}});
    if (s.FitDeviation >= kPoorFit) out.push_back({"poor-fit", {s.FitDeviation}, {}});
    std::vector<int> few;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (s.PointCount(p) <= 3) few.push_back(p);
    }
    if (!few.empty()) out.push_back({"few-points", {}, std::move(few)});
}

}  // namespace

FitAssessment assessFit(const AnalysisState& s, std::span<const PeriodogramMinimum> minima) {
    FitAssessment a;
    a.sigma = fitUncertainty(s);
    const ProjectedObjective g(s);
    const double lobe = kTrueFullTurn / std::max(timeSpan(s), 1e-300);

    // Exact aliases of the fitted frequency on evenly spaced times: 2 pi / step -+ B.
    std::vector<Alternative> found;
    const double step = latticeStep(s);
    if (step > 0 && s.FitB > 0) {
        for (const double b : {kTrueFullTurn / step - s.FitB, kTrueFullTurn / step + s.FitB}) {
            if (b > 0 && std::fabs(b - s.FitB) >= lobe / 2 && std::isfinite(b)) {
                Alternative alt = alternativeAt(g, b, false);
                alt.alias = sameDeviation(alt.deviation, s.FitDeviation);
                found.push_back(alt);
            }
        }
    }
    // The periodogram's other valleys, each counted once.
    for (const PeriodogramMinimum& m : minima) {
        const bool distinct = std::fabs(m.B - s.FitB) >= lobe / 2 &&
                              std::all_of(found.begin(), found.end(),
                                          [&](const Alternative& taken) { return std::fabs(taken.B - m.B) >= lobe / 2; });
        if (distinct && m.B > 0) found.push_back({m.B, kFullTurn / m.B, m.deviation, false});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Alternative& x, const Alternative& y) { return x.deviation < y.deviation; });
    if (found.size() > kMaxAlternatives) found.resize(kMaxAlternatives);
    a.alternatives = std::move(found);
    addWarnings(s, a, a.warnings);
    return a;
}

FitWarning dataCutWarning(long long droppedProcesses, long long droppedPoints, unsigned long long droppedNumbers) {
    return {"data-cut",
            {static_cast<double>(droppedProcesses), static_cast<double>(droppedPoints), static_cast<double>(droppedNumbers)},
            {}};
}

void addDataCutWarning(FitAssessment& assessment, const ReadOutcome& load) {
    if (load.droppedProcesses > 0 || load.droppedPoints > 0 || load.droppedNumbers > 0) {
        assessment.warnings.push_back(dataCutWarning(load.droppedProcesses, load.droppedPoints, load.droppedNumbers));
    }
}

}  // namespace velmora
