#include "fit/refine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "core/turns.h"
#include "fit/brent.h"
#include "fit/measures.h"
#include "fit/normalise.h"
#include "fit/periodogram.h"
#include "fit/projected.h"

namespace velmora {

namespace {

constexpr int kGridHalfWidth = 8;      // grid points each side of a start, a lobe wide
constexpr int kOtherRestarts = 2;      // further restarts refined besides the best one
constexpr double kPolishedMargin = 1e-6;  // relative; far above what refining a polished floor gains

// The grid cell around the least projected deviation near `start`.
struct Valley {
    double low = 0, best = 0, high = 0;
    double value = 0;  // the projected deviation at best
    bool polished = false;  // best is a floor the periodogram polished already
};

// The frequency of least projected deviation on a grid of 2 * halfWidth + 1 points, `step` apart,
// around `start`, with its neighbours. The objective is even in the frequency, so the grid never
// reaches below 0; when its best point lies on its upper or lower edge the valley goes on beyond
// it, and the grid follows it there a few times.
// Points above `edge` do not count: a deep floor beyond the band must not make the band's own
// valleys look hopeless.
Valley valleyNear(const ProjectedObjective& g, double start, double step, int halfWidth, double edge) {
    constexpr int kMaxMoves = 4;
    const int count = 2 * halfWidth + 1;
    double first = std::max(0.0, start - halfWidth * step);
    const auto scored = [&] {
        std::vector<double> v = g.onGrid(first, step, count);
        for (int i = 0; i < count; ++i) {
            if (first + i * step > edge) v[i] = std::numeric_limits<double>::infinity();
        }
        return v;
    };
    std::vector<double> values = scored();
    int best = 0;
    for (int move = 0;; ++move) {
        best = 0;
        for (int i = 1; i < count; ++i) {
            if (values[i] < values[best]) best = i;
        }
        const bool lowEdge = best == 0 && first > 0;
        const bool highEdge = best == count - 1;
        if ((!lowEdge && !highEdge) || move == kMaxMoves) break;
        first = std::max(0.0, first + (best - halfWidth) * step);
        values = scored();
    }
    return {first + std::max(best - 1, 0) * step, first + best * step, first + std::min(best + 1, count - 1) * step,
            values[best]};
}

// The frequencies to refine from: the best restart's (the Fit values), then the lowest-deviation
// restarts whose frequencies lie at least half a lobe from every one already taken; each folded to
// its lowest exact alias (on evenly spaced times a restart may end at a high alias of the answer,
// where the measure is no better but rounds worse), and only those in the band. The objective
// depends on the frequency's magnitude only, so the search's sign does not matter.
template <typename InBand>
std::vector<double> startingFrequencies(double best, std::span<const RestartEnd> restarts, double lobe,
                                        double lattice, const InBand& inBand) {
    std::vector<const RestartEnd*> order;
    for (const RestartEnd& r : restarts) {
        if (std::isfinite(r.B) && std::isfinite(r.deviation)) order.push_back(&r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const RestartEnd* a, const RestartEnd* b) { return a->deviation < b->deviation; });
    std::vector<double> starts;
    const double folded = foldedFrequency(std::fabs(best), lattice);
    if (inBand(folded)) starts.push_back(folded);
    for (const RestartEnd* r : order) {
        if (static_cast<int>(starts.size()) > kOtherRestarts) break;
        const double b = foldedFrequency(std::fabs(r->B), lattice);
        const bool distinct = std::all_of(starts.begin(), starts.end(),
                                          [&](double taken) { return std::fabs(taken - b) >= lobe / 2; });
        if (distinct && inBand(b)) starts.push_back(b);
    }
    return starts;
}

// The refined fit at frequency b in the form it is shown in, scored with the measure itself.
AnalysisState fittedAt(const AnalysisState& s, const ProjectedObjective& g, double b) {
    AnalysisState trial = s;
    trial.FitB = b;
    for (int p = 1; p <= s.ProcessCount; ++p) g.parametersAt(p, b, trial.FitM(p), trial.FitA(p), trial.FitC(p));
    normaliseFit(trial);
    trial.FitDeviation = GeneralOtnOtkl(trial);
    return trial;
}

// Where the exact objective's slope changes sign in a valley: its floor to the last bits, which the
// objective's values alone only place to the square root of their precision. The bracket is the
// valley's grid cell, widened while the slope does not fall on its left and rise on its right;
// then bisection with secant steps closes it. The valley's grid point when no bracket is found.
double floorOfValley(const ProjectedObjective& g, const Valley& valley, double lobe, FloorSlopes slopes) {
    constexpr int kMaxWidenings = 24;
    constexpr int kMaxSteps = 200;
    const double b = valley.best;
    if (!(b > 0)) return b;
    const double cell = std::max(valley.high - valley.low, lobe * 1e-6);
    // A floor polished already is bracketed a hair either side: a few steps take it to its last bits.
    double width = valley.polished ? 1e-12 * b : cell;
    // On large processes the sines at the valley's grid point are taken once and turned for every
    // step; small ones keep their exact evaluations, and with them every bit of their floors,
    // unless turned slopes are asked for.
    std::optional<NearFrequency> near;
    if (g.largestProcess() > static_cast<std::size_t>(kDirectPoints) || slopes == FloorSlopes::Turned) {
        near.emplace(g, b, 2 * cell);
    }
    const auto slopeAt = [&](double x) { return near ? (*near)(x).slope : g.preciseWithSlope(x).slope; };
    double low = valley.polished ? b - width : std::max(valley.low, b * 0.5);
    double high = valley.polished ? b + width : std::max(valley.high, b);
    if (!(low < b)) low = b * (1 - 1e-9);
    double lowSlope = slopeAt(low), highSlope = slopeAt(high);
    for (int i = 0; i < kMaxWidenings && !(lowSlope < 0 && highSlope > 0); ++i) {
        if (!(lowSlope < 0)) low = std::max(low - width, b * 0.5), lowSlope = slopeAt(low);
        if (!(highSlope > 0)) high += width, highSlope = slopeAt(high);
        width *= 2;
    }
    if (!(lowSlope < 0 && highSlope > 0)) return b;
    if (near) return slopeZero(slopeAt, low, high, lowSlope, highSlope, 0.0, kMaxSteps);
    bool bisect = false;
    for (int i = 0; i < kMaxSteps; ++i) {
        const double secant = low - lowSlope * (high - low) / (highSlope - lowSlope);
        const double x = bisect || !(secant > low && secant < high) ? 0.5 * (low + high) : secant;
        if (!(x > low && x < high)) break;  // the bracket is two neighbouring doubles
        const double slope = slopeAt(x);
        const double before = high - low;
        if (slope < 0) low = x, lowSlope = slope;
        else if (slope > 0) high = x, highSlope = slope;
        else return x;
        // Bisection whenever a secant step fails to halve the bracket.
        bisect = !bisect && high - low > 0.5 * before;
    }
    return 0.5 * (low + high);
}

struct ValueAndFrequency {
    double b = 0, value = 0;
};

// A valley at the grid's first cell may fall all the way towards B = 0: over the data the sine is
// then a parabola of huge amplitude, a period far longer than the data. Its floor lies wherever the
// columns of the fit become too alike to separate; the frequency is halved while that lowers the
// measure.
ValueAndFrequency towardsZero(const ProjectedObjective& g, double b, double value) {
    constexpr int kMaxHalvings = 60;
    ValueAndFrequency best{b, value};
    for (int i = 0; i < kMaxHalvings; ++i) {
        b *= 0.5;
        const double trial = g.precise(b);
        if (!(trial < best.value) || sameDeviation(trial, best.value)) break;
        best = {b, trial};
    }
    return best;
}

// Far below a lobe the sine is a parabola over the data and the measure tends to that fit's as B
// falls: a floor there is flat to the measure's rounding, so where rounding put it would let the
// time unit and the start choose B. Such a floor is taken at the highest of the frequencies
// lobe / 2^k that fits as well within kFlatFloor. Below lobe / 2^kLastHalving the measure is
// rounding alone and no floor there counts.
double longPeriodFrequency(const ProjectedObjective& g, const ValueAndFrequency& floor, double lobe) {
    constexpr int kFirstHalving = 3, kLastHalving = 12;
    constexpr double kFlatFloor = 1e-7;
    if (!(floor.b < lobe / (1 << kFirstHalving)) || !(floor.b > 0)) return floor.b;
    const bool floorCounts = floor.b >= std::ldexp(lobe, -kLastHalving) && std::isfinite(floor.value);
    std::vector<double> rungs;
    double lowest = floorCounts ? floor.value : std::numeric_limits<double>::infinity();
    for (int k = kFirstHalving; k <= kLastHalving; ++k) {
        rungs.push_back(g.precise(std::ldexp(lobe, -k)));
        if (std::isfinite(rungs.back())) lowest = std::min(lowest, rungs.back());
    }
    for (std::size_t i = 0; i < rungs.size(); ++i) {
        if (rungs[i] <= lowest + kFlatFloor * std::fabs(lowest)) return std::ldexp(lobe, -kFirstHalving - static_cast<int>(i));
    }
    return floor.b;
}

// Runs task(0) .. task(count - 1) on `threads` threads (0: all cores); the tasks only read shared data.
template <typename Task>
void runSideBySide(std::size_t count, unsigned threads, const Task& task) {
    const unsigned cores = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) task(i);
    };
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < std::min<std::size_t>(cores, count); ++i) helpers.emplace_back(worker);
    worker();
}

// The valleys worth polishing: each valley once (starts that ended a grid step apart or less share
// it), and only those whose grid value is not far above the lowest: polishing lowers a valley by
// far less than half its value.
std::vector<Valley> promisingValleys(std::vector<Valley> valleys, double step) {
    std::sort(valleys.begin(), valleys.end(), [](const Valley& a, const Valley& b) { return a.value < b.value; });
    std::vector<Valley> kept;
    for (const Valley& v : valleys) {
        if (!std::isfinite(v.value)) continue;
        if (!kept.empty() && v.value > 1.5 * kept.front().value + 1e-12) break;
        const bool seen = std::any_of(kept.begin(), kept.end(),
                                      [&](const Valley& k) { return std::fabs(k.best - v.best) <= 1.5 * step; });
        if (!seen) kept.push_back(v);
    }
    return kept;
}

// The lowest refined fit, when one is lower than the normalised Fit values of s. Of fits with the
// same deviation the one of lowest frequency counts, so that exact aliases resolve one way.
std::optional<AnalysisState> lowestRefined(const AnalysisState& s, std::span<const RestartEnd> restarts,
                                           std::span<const double> moreStarts, unsigned threads, double band,
                                           std::span<const PeriodogramMinimum> floors, FloorSlopes slopes) {
    const auto inBand = [band](double b) { return !(band > 0) || std::fabs(b) <= band * (1 + 1e-12); };
    const double current = s.FitDeviation;
    const double span = timeSpan(s);
    if (!std::isfinite(s.FitB) || !std::isfinite(current) || !(span > 0) || !std::isfinite(span)) {
        return std::nullopt;
    }

    const ProjectedObjective g(s);
    const double lobe = kFullTurn / span;  // the distance between neighbouring valleys, roughly
    const double lattice = latticeStep(s);
    std::vector<double> starts = startingFrequencies(s.FitB, restarts, lobe, lattice, inBand);
    // The periodogram's floors are kept even beside a restart: with few points a valley can be
    // far narrower than a lobe, and the restart may have stopped on its slope or in the next one.
    for (const double b : moreStarts) {
        const bool distinct = std::all_of(starts.begin(), starts.end(),
                                          [&](double taken) { return std::fabs(taken - b) > 1e-9 * b; });
        if (distinct && std::isfinite(b) && inBand(b)) starts.push_back(b);
    }

    // A lobe each side of every start: the search may stop short of its valley's floor by more than
    // the valley is wide.
    // A floor the periodogram polished on processes of many points is already its valley's best
    // point: its grid, finer than this one, saw the valleys around it (see periodogramMinima). So
    // is every floor where no restart ran: the starts are then the periodogram's own floors, found
    // on its grid and its closer looks, both finer than this one. With restarts, few points keep
    // the grid: a restart may stop on the slope of a valley far narrower than a lobe.
    const bool manyPoints = g.leastEffectivePoints() > kDirectPoints;
    // Its deviation is the exact measure there, so no sines are taken at it again.
    const auto polished = [&](double b) -> const PeriodogramMinimum* {
        if (!manyPoints && !restarts.empty()) return nullptr;
        const auto m = std::find_if(floors.begin(), floors.end(), [b](const PeriodogramMinimum& f) { return f.B == b; });
        return m == floors.end() ? nullptr : &*m;
    };
    std::vector<Valley> valleys(starts.size());
    runSideBySide(starts.size(), threads, [&](std::size_t i) {
        const double step = lobe / kGridHalfWidth;
        if (const PeriodogramMinimum* floor = polished(starts[i])) {
            valleys[i] = {std::max(0.0, starts[i] - step), starts[i], starts[i] + step, floor->deviation, true};
            return;
        }
        const double atStart = g(starts[i]);
        const Valley onStart{std::max(0.0, starts[i] - step), starts[i], starts[i] + step, atStart};
        valleys[i] = valleyNear(g, starts[i], step, kGridHalfWidth, band > 0 ? band : std::numeric_limits<double>::infinity());
        // A narrow valley (few points) can fall between the grid's points; a start already on its
        // floor (the periodogram's) is never judged by a grid point above it.
        if (atStart < valleys[i].value) valleys[i] = onStart;
    });
    // Refining a polished floor moves it by rounding only: one clearly above the lowest polished
    // floor cannot become the answer.
    double lowestPolished = std::numeric_limits<double>::infinity();
    for (const Valley& v : valleys) {
        if (v.polished) lowestPolished = std::min(lowestPolished, v.value);
    }
    std::erase_if(valleys, [&](const Valley& v) {
        return v.polished && v.value > lowestPolished + kPolishedMargin * std::fabs(lowestPolished);
    });
    valleys = promisingValleys(std::move(valleys), lobe / kGridHalfWidth);

    // Then the floor to the last bits, judged on the centred objective: the measure itself rounds
    // B * t, which with times far from 0 is noise far above the difference between the two. Where
    // they differ by rounding only, the floor counts: it does not depend on where the search started.
    std::vector<AnalysisState> found(valleys.size());
    std::vector<double> centred(valleys.size());
    runSideBySide(valleys.size(), threads, [&](std::size_t i) {
        // A valley that runs on over the band's edge has its floor, in the band, at the edge.
        const double edge = band > 0 ? band : std::numeric_limits<double>::infinity();
        const double coarse = std::min(valleys[i].best, edge);
        double floor = std::min(floorOfValley(g, valleys[i], lobe, slopes), edge);
        double atFloor = g.precise(floor);
        const double atCoarse = valleys[i].polished && coarse == valleys[i].best ? valleys[i].value : g.precise(coarse);
        if (floor == coarse && coarse <= valleys[i].high - valleys[i].low) {
            const ValueAndFrequency deeper = towardsZero(g, coarse, atCoarse);
            floor = deeper.b, atFloor = deeper.value;
        }
        const bool floorHolds = atFloor <= atCoarse || sameDeviation(atFloor, atCoarse);
        const ValueAndFrequency chosen = floorHolds ? ValueAndFrequency{floor, atFloor} : ValueAndFrequency{coarse, atCoarse};
        const double b = longPeriodFrequency(g, chosen, lobe);
        found[i] = fittedAt(s, g, b);
        centred[i] = found[i].FitB == chosen.b ? chosen.value : g.precise(found[i].FitB);
    });

    // Valleys compete on the centred measure: the literal one rounds B * t, which with times far
    // from 0 would let the time unit choose between valleys.
    const auto usable = [&](std::size_t i) {
        return std::isfinite(found[i].FitDeviation) && std::isfinite(centred[i]) && inBand(found[i].FitB);
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (usable(i) && (!best || centred[i] < centred[*best])) best = i;
    }
    if (!best) return std::nullopt;
    std::size_t lowest = *best;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (usable(i) && sameDeviation(centred[i], centred[*best]) && found[i].FitB < found[lowest].FitB) lowest = i;
    }
    // On evenly spaced times the answer's lowest exact alias may not have been among the valleys;
    // it fits alike to the precision the times were written with, and is the answer.
    AnalysisState answer = found[lowest];
    const double folded = foldedFrequency(answer.FitB, lattice);
    if (folded > 0 && folded < answer.FitB - lobe / 4) answer = fittedAt(s, g, folded);
    const bool lowerAliasOfCurrent = lattice > 0 && answer.FitB < s.FitB - lobe / 4 &&
                                     std::fabs(foldedFrequency(s.FitB, lattice) - answer.FitB) < lobe / 4;
    // The search's own answer above the band gives way to the band's best, however they score.
    if (inBand(s.FitB) && !lowerAliasOfCurrent && !(answer.FitDeviation < current) &&
        !(sameDeviation(answer.FitDeviation, current) && answer.FitB < s.FitB)) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace

bool refineFit(AnalysisState& s, std::span<const RestartEnd> restarts, std::span<const double> moreStarts,
               unsigned threads, double band, std::span<const PeriodogramMinimum> floors, FloorSlopes slopes) {
    // Both candidates are judged in the form they are shown in: the normalisation's turn constant
    // is not exactly 2 pi, so it moves the measure of a phase that it steps.
    normaliseFit(s);
    s.FitDeviation = s.BestDeviation = GeneralOtnOtkl(s);
    const std::optional<AnalysisState> best = lowestRefined(s, restarts, moreStarts, threads, band, floors, slopes);
    if (!best) return false;

    s.FitB = s.BestB = best->FitB;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        s.FitM(p) = s.BestM(p) = best->FitM(p);
        s.FitA(p) = s.BestA(p) = best->FitA(p);
        s.FitC(p) = s.BestC(p) = best->FitC(p);
    }
    s.FitDeviation = s.BestDeviation = best->FitDeviation;
    return true;
}

}  // namespace velmora
