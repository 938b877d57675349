#include "fit/assessment.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/turns.h"
#include "fit/projected.h"

namespace velmora {

namespace {

// The floor of the valley at b: times written to a few decimals lie on their lattice only to that
// precision, so an alias's floor sits a little off where the lattice puts it.
Alternative alternativeAt(const AnalysisState& s, double b, double lobe, bool alias) {
    const PeriodogramMinimum floor = floorNear(s, b, lobe / 4);
    const double at = std::fabs(floor.B - b) < lobe / 2 && floor.B > 0 ? floor.B : b;
    return {at, kFullTurn / at, ProjectedObjective(s).precise(at), alias};
}

FitWarning beyondBandWarning(const Alternative& deeper) { return {"beyond-band", {deeper.B, deeper.period}, {}}; }

// Noise alone could give a minimum this deep; or the period is real but a process shows no sign of it.
void addSignificanceWarnings(const FitSignificance& significance, std::vector<FitWarning>& out) {
    if (!std::isfinite(significance.fap)) return;
    if (!significance.significant()) {
        out.push_back({"not-significant", {significance.fap}, {}});
        return;
    }
    for (std::size_t i = 0; i < significance.amplitudeP.size(); ++i) {
        const double p = significance.amplitudeP[i];
        if (p > kSignificanceLevel) out.push_back({"weak-process", {p}, {static_cast<int>(i) + 1}});
    }
}

void addWarnings(const AnalysisState& s, const FitAssessment& a, const std::optional<Alternative>& deeper,
                 std::vector<FitWarning>& out) {
    for (const Alternative& alt : a.alternatives) {
        if (alt.alias) {
            out.push_back({"alias", {alt.B, alt.period}, {}});
            break;
        }
    }
    for (const Alternative& alt : a.alternatives) {
        const bool beyondBand = deeper && alt.B == deeper->B;
        if (!alt.alias && !beyondBand && alt.deviation <= kCloseAlternative * s.FitDeviation) {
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
    addSignificanceWarnings(a.significance, out);
}

}  // namespace

FitAssessment assessFit(const AnalysisState& s, std::span<const PeriodogramMinimum> minima,
                        const std::optional<PeriodogramMinimum>& beyond, double band) {
    FitAssessment a;
    a.sigma = fitUncertainty(s);
    a.significance = significanceOf(s, bandLimit(s, band));
    const ProjectedObjective g(s);
    const double lobe = kTrueFullTurn / std::max(timeSpan(s), 1e-300);

    // Exact aliases of the fitted frequency on evenly spaced times: 2 pi / step -+ B, alike to the
    // precision the times were written with.
    std::vector<Alternative> found;
    const double step = latticeStep(s);
    if (step > 0 && s.FitB > 0) {
        for (const double b : {kTrueFullTurn / step - s.FitB, kTrueFullTurn / step + s.FitB}) {
            const bool distinct = std::all_of(found.begin(), found.end(),
                                              [&](const Alternative& taken) { return std::fabs(taken.B - b) >= lobe / 2; });
            if (b > 0 && std::fabs(b - s.FitB) >= lobe / 2 && std::isfinite(b) && distinct) {
                found.push_back(alternativeAt(s, b, lobe, true));
            }
        }
    }
    // The periodogram's other valleys, each counted once, at their lowest exact alias: one that
    // folds onto the answer is the answer's alias, named above.
    for (const PeriodogramMinimum& m : minima) {
        PeriodogramMinimum lowest = m;
        if (step > 0 && foldedFrequency(m.B, step) < m.B - lobe / 2) {
            const Alternative folded = alternativeAt(s, foldedFrequency(m.B, step), lobe, false);
            lowest = {folded.B, folded.deviation};
        }
        const bool distinct = std::fabs(lowest.B - s.FitB) >= lobe / 2 &&
                              std::all_of(found.begin(), found.end(),
                                          [&](const Alternative& taken) { return std::fabs(taken.B - lowest.B) >= lobe / 2; });
        if (distinct && lowest.B > 0) found.push_back({lowest.B, kFullTurn / lowest.B, lowest.deviation, false});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Alternative& x, const Alternative& y) { return x.deviation < y.deviation; });
    if (found.size() > kMaxAlternatives) found.resize(kMaxAlternatives);

    // A deeper floor above the band comes first; an exact alias of the answer is none.
    std::optional<Alternative> deeper;
    if (beyond && beyond->B > 0) {
        const double answer = g.precise(s.FitB);
        const bool alias = step > 0 && std::fabs(foldedFrequency(beyond->B, step) - s.FitB) < lobe / 2;
        if (!alias && beyond->deviation < answer && !sameDeviation(beyond->deviation, answer)) {
            deeper = Alternative{beyond->B, kFullTurn / beyond->B, beyond->deviation, false};
            found.insert(found.begin(), *deeper);
            if (found.size() > kMaxAlternatives) found.pop_back();
        }
    }
    a.alternatives = std::move(found);
    if (deeper) a.warnings.push_back(beyondBandWarning(*deeper));
    addWarnings(s, a, deeper, a.warnings);
    return a;
}

void useBootstrap(FitAssessment& assessment, double fap, int resamplings) {
    std::erase_if(assessment.warnings,
                  [](const FitWarning& w) { return w.code == "not-significant" || w.code == "weak-process"; });
    assessment.significance.fap = fap;
    assessment.significance.method = "bootstrap";
    assessment.significance.resamplings = resamplings;
    addSignificanceWarnings(assessment.significance, assessment.warnings);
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
