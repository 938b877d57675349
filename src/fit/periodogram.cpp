#include "fit/periodogram.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/turns.h"
#include "fit/brent.h"
#include "fit/projected.h"

namespace velmora {

double timeSpan(const AnalysisState& s) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            low = std::min(low, s.ObsTime(p, k));
            high = std::max(high, s.ObsTime(p, k));
        }
    }
    return high - low;
}

double defaultMaxFrequency(const AnalysisState& s) {
    std::vector<double> steps;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        std::vector<double> times;
        for (int k = 1; k <= s.PointCount(p); ++k) times.push_back(s.ObsTime(p, k));
        std::sort(times.begin(), times.end());
        for (std::size_t i = 1; i < times.size(); ++i) {
            if (times[i] > times[i - 1]) steps.push_back(times[i] - times[i - 1]);
        }
    }
    if (steps.empty()) return 0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return std::numbers::pi / *middle;
}

namespace {

// The decimal precision the times were written with: the largest power of ten (from 1 down to
// 1e-12) that every time is a whole multiple of, to double rounding; 0 when there is none.
double printedPrecision(const AnalysisState& s) {
    for (int digits = 0; digits <= 12; ++digits) {
        const double quantum = std::pow(10.0, -digits);
        bool whole = true;
        for (int p = 1; p <= s.ProcessCount && whole; ++p) {
            for (int k = 1; k <= s.PointCount(p) && whole; ++k) {
                const double units = s.ObsTime(p, k) / quantum;
                whole = std::fabs(units - std::nearbyint(units)) <= 8 * 2.220446049250313e-16 * std::fabs(units) + 1e-9;
            }
        }
        if (whole) return quantum;
    }
    return 0;
}

}  // namespace

constexpr double kLatticeTolerance = 0.05;  // of a step, the most a time may stray from its lattice point

// The step of the lattice that the times of every process lie on (every difference within a
// process a whole multiple of it, to the precision the times were written with), or 0 when they lie on none, or on one much finer than
// the median step (times written to a few decimals): then no frequency near the band is an exact
// alias of another.
double latticeStep(const AnalysisState& s) {
    if (s.ProcessCount < 1 || s.PointCount(1) < 1) return 0;
    const double band = defaultMaxFrequency(s);
    if (!(band > 0)) return 0;
    const double finest = std::numbers::pi / band / 8;
    double largest = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) largest = std::max(largest, std::fabs(s.ObsTime(p, k)));
    }
    // Times written in decimals are multiples of the step only to their written precision (both
    // the time and the origin rounded), when that is far finer than the steps, and to the
    // rounding of doubles as large as they are.
    const double written = printedPrecision(s);
    const double slack = (written < 1e-3 * finest ? written : 0) + 4 * 2.220446049250313e-16 * largest;
    // The lattice's step divides the least difference between the times of a process (every
    // process has a phase of its own, so their lattices need not share an origin); of its
    // fractions down to the finest the first that every difference is a whole multiple of counts.
    double least = 0, span = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        std::vector<double> times;
        for (int k = 1; k <= s.PointCount(p); ++k) times.push_back(s.ObsTime(p, k));
        std::sort(times.begin(), times.end());
        for (std::size_t i = 1; i < times.size(); ++i) {
            const double d = times[i] - times[i - 1];
            if (d > 4 * slack && (least == 0 || d < least)) least = d;
        }
        if (!times.empty()) span = std::max(span, times.back() - times.front());
    }
    for (int parts = 1; least > 0 && least / parts >= finest; ++parts) {
        // Measured over the longest difference within a process, the step is as exact as the
        // times allow.
        double step = least / parts;
        step = span / std::nearbyint(span / step);
        const double tolerance = 1e-9 + 2 * slack / step;
        // Times rounded that coarsely against the step cannot tell a lattice from jitter.
        if (tolerance > kLatticeTolerance) break;
        bool whole = true;
        for (int p = 1; p <= s.ProcessCount && whole; ++p) {
            for (int k = 1; k <= s.PointCount(p) && whole; ++k) {
                const double multiple = (s.ObsTime(p, k) - s.ObsTime(p, 1)) / step;
                whole = std::fabs(multiple - std::nearbyint(multiple)) <= tolerance;
            }
        }
        if (whole) return step;
    }
    return 0;
}

double foldedFrequency(double b, double step) {
    if (!(step > 0) || !std::isfinite(b)) return b;
    const double band = kTrueFullTurn / step;
    const double folded = std::fabs(b - band * std::nearbyint(b / band));
    return std::isfinite(folded) ? folded : b;
}

Periodogram computePeriodogram(const AnalysisState& s, double maxFrequency, GridSums sums) {
    const double span = timeSpan(s);
    if (!(span > 0) || !std::isfinite(span)) return {};
    if (!(maxFrequency > 0)) maxFrequency = defaultMaxFrequency(s);
    bool small = true;
    for (int p = 1; p <= s.ProcessCount; ++p) small = small && s.PointCount(p) <= kDirectPoints;
    return periodogramOf(ProjectedObjective(s, sums), span, maxFrequency,
                         small ? kPeriodogramSmallDataMaxPoints : kPeriodogramMaxPoints);
}

Periodogram periodogramOf(const ProjectedObjective& g, double span, double maxFrequency, double maxPoints) {
    Periodogram result;
    if (!(span > 0) || !std::isfinite(span)) return result;
    if (!(maxFrequency > 0) || !std::isfinite(maxFrequency)) return result;

    result.lobe = kTrueFullTurn / span;
    result.step = result.lobe / kPeriodogramOversampling;
    double count = std::ceil(maxFrequency / result.step);
    // A span so small that the lobe overflows leaves no grid to speak of.
    if (!std::isfinite(result.step) || !(result.step > 0) || !(count >= 0)) return {};
    // A long grid is cheaper at half the density, which still sees every valley a lobe wide; only
    // a band of millions of lobes (nearly equal times, or a limit asked for) is coarsened further.
    if (count > kPeriodogramFinePoints) {
        result.step = result.lobe / kPeriodogramLeastOversampling;
        count = std::ceil(maxFrequency / result.step);
    }
    if (count > maxPoints) {
        count = maxPoints;
        result.step = maxFrequency / count;
    }
    const int n = std::max(2, static_cast<int>(count));
    result.deviations = g.onGrid(result.step, result.step, n);
    result.frequencies.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) result.frequencies[i] = result.step * (i + 1);
    return result;
}

namespace {

// The vertex of the parabola through three equally spaced values, as an offset in steps from the
// middle one, and its value; the middle point itself when the three do not curve upwards.
PeriodogramMinimum parabolaVertex(double b, double step, double left, double middle, double right) {
    const double curvature = left - 2 * middle + right;
    if (!(curvature > 0)) return {b, middle};
    const double offset = std::clamp(0.5 * (left - right) / curvature, -1.0, 1.0);
    return {b + offset * step, middle - 0.25 * (left - right) * offset};
}

// The exact measure's lowest point in [low, high] around the grid point `middle`: Brent's floor, or
// the grid point itself where that is no lower; its deviation is always the exact measure there.
template <typename Exact>
PeriodogramMinimum exactFloor(const Exact& exact, double low, double middle, double high) {
    // Brent's answer is the lowest point it evaluated (the latest of equals): its value is kept
    // rather than taken again.
    bool seen = false;
    double lowestAt = 0, lowest = 0;
    const auto kept = [&](double x) {
        const double value = exact(x);
        if (!seen || value <= lowest) seen = true, lowestAt = x, lowest = value;
        return value;
    };
    const double b = brentMinimum(kept, low, high, 1e-12);
    const double atFloor = seen && b == lowestAt ? lowest : exact(b), atMiddle = exact(middle);
    return atFloor <= atMiddle ? PeriodogramMinimum{b, atFloor} : PeriodogramMinimum{middle, atMiddle};
}

// The floor where the exact measure's slope changes sign in [low, high], by regula falsi: a
// handful of evaluations where Brent's search on the values takes dozens, each of them a sine per
// point. Brent's answer where the slope does not bracket a floor. Its deviation is the exact
// measure.
PeriodogramMinimum slopeFloor(const ProjectedObjective& g, double low, double middle, double high) {
    constexpr int kMaxSteps = 60;
    constexpr double kTowardsZero = 0.01;  // a cell reaching below this share of its middle runs on towards 0
    // The sines at the cell's middle are taken once; every step turns them.
    NearFrequency near(g, middle, std::max(high - middle, middle - low));
    const double lowSlope = near(low).slope, highSlope = near(high).slope;
    const auto exact = [&g](double x) { return g.precise(x); };
    // Rising all through the cell (a floor left of it) or falling all through (right of it): its
    // lowest point is at that end, where Brent would creep in dozens of steps. The valley at the
    // grid's first point runs on towards 0, where the sine and cosine columns grow too alike to
    // separate and the exact measure rises again; its floor is where quartering the frequency from
    // the middle stops lowering it, its deviation within a few 1e-9 of Brent's.
    const bool rising = lowSlope >= 0 && highSlope > 0, falling = lowSlope < 0 && highSlope <= 0;
    if (rising && low < kTowardsZero * middle) {
        PeriodogramMinimum best{middle, g.precise(middle)};
        for (double b = middle / 4; b >= low; b /= 4) {
            const double at = g.precise(b);
            if (!(at < best.deviation)) break;
            best = {b, at};
        }
        return best;
    }
    if (rising || falling) {
        const double end = rising ? low : high, atEnd = g.precise(end), atMiddle = g.precise(middle);
        return atEnd <= atMiddle ? PeriodogramMinimum{end, atEnd} : PeriodogramMinimum{middle, atMiddle};
    }
    if (!(lowSlope < 0 && highSlope > 0)) return exactFloor(exact, low, middle, high);
    const double b = slopeZero([&](double x) { return near(x).slope; }, low, high, lowSlope, highSlope, 1e-13 * high,
                               kMaxSteps);
    // The middle's value from the sines already taken there: the exact measure is needed only
    // where the middle stays lower.
    const double atFloor = g.precise(b);
    if (atFloor <= near(middle).value) return {b, atFloor};
    const double atMiddle = g.precise(middle);
    return atFloor <= atMiddle ? PeriodogramMinimum{b, atFloor} : PeriodogramMinimum{middle, atMiddle};
}

constexpr std::size_t kSideBySidePoints = 5000;  // from here a thread's start is worth it

// task(0) .. task(count - 1), on every core when sideBySide; the tasks write only their own results.
template <typename Task>
void eachOf(std::size_t count, bool sideBySide, const Task& task) {
    if (!sideBySide) {
        for (std::size_t at = 0; at < count; ++at) task(at);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t at = next++; at < count; at = next++) task(at);
    };
    std::vector<std::jthread> helpers;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned h = 1; h < std::min<std::size_t>(cores, count); ++h) helpers.emplace_back(worker);
    worker();
}  // from here a thread's start is worth it
constexpr int kBeyondOversampling = 4;      // grid points per lobe above the band: a coarse look
constexpr int kBeyondManyPointsOversampling = 3;  // ... where every process has many points
constexpr double kBeyondMaxPoints = 200000;
constexpr std::size_t kBeyondValleys = 4;   // the coarse grid's lowest valleys polished

}  // namespace

double bandLimit(const AnalysisState& s, double maxFrequency) {
    return maxFrequency > 0 ? maxFrequency : defaultMaxFrequency(s);
}

PeriodogramMinimum floorNear(const AnalysisState& s, double b, double halfWidth) {
    // Few points per process can make a valley far narrower than a lobe, or several in one grid
    // cell; so the grid closes in on its best point, four times finer each time, before Brent
    // takes the last cell.
    constexpr int kHalf = 8;
    constexpr int kZooms = 8;
    const ProjectedObjective g(s);
    double step = halfWidth / kHalf;
    double middle = std::max(b, (kHalf + 1) * step);
    for (int zoom = 0;; ++zoom) {
        const double first = std::max(step, middle - kHalf * step);
        const std::vector<double> values = g.onGrid(first, step, 2 * kHalf + 1);
        const auto best = static_cast<int>(std::min_element(values.begin(), values.end()) - values.begin());
        middle = first + best * step;
        const bool edge = best == 0 || best == 2 * kHalf;
        if (zoom == kZooms || (!edge && step < 1e-9 * middle)) break;
        if (!edge) step /= 4;
    }
    const auto exact = [&g](double x) { return g.precise(x); };
    return exactFloor(exact, std::max(middle - step, 1e-3 * step), middle, middle + step);
}

std::optional<PeriodogramMinimum> deepestBeyondBand(const AnalysisState& s, double band,
                                                    std::span<const double> starts, double toBeat,
                                                    const Periodogram* above, MinimumPlace place, GridSums sums) {
    const double span = timeSpan(s);
    if (!(span > 0) || !std::isfinite(span) || !(band > 0) || !std::isfinite(band)) return std::nullopt;
    const double lobe = kTrueFullTurn / span;
    const ProjectedObjective g(s, sums);
    const auto exact = [&g](double x) { return g.precise(x); };
    std::optional<PeriodogramMinimum> deepest;
    const auto consider = [&](const PeriodogramMinimum& m) {
        if (m.B > band && std::isfinite(m.deviation) && (!deepest || m.deviation < deepest->deviation)) deepest = m;
    };
    for (const double b : starts) {
        if (std::isfinite(b) && std::fabs(b) > band) consider(floorNear(s, std::fabs(b), lobe));
    }

    const double top = kBeyondBandReach * band;
    // With many points a valley's share of the variance a sixth of a lobe from its floor is at
    // least cos^2(pi / 6), 75%, of the floor's (the sums over the points vary no faster than the
    // span allows), so three points a lobe see every valley that could matter.
    const bool manyPoints = g.leastEffectivePoints() > kDirectPoints;
    double step = lobe / (manyPoints ? kBeyondManyPointsOversampling : kBeyondOversampling);
    std::vector<double> d, f;
    if (above != nullptr) {
        step = above->step, d = above->deviations, f = above->frequencies;
    } else {
        if ((top - band) / step > kBeyondMaxPoints) step = (top - band) / kBeyondMaxPoints;
        const double count = std::ceil((top - band) / step);
        if (!(count >= 3) || !std::isfinite(step)) return deepest;
        d = g.onGrid(band + step, step, static_cast<int>(count));
        for (std::size_t i = 0; i < d.size(); ++i) f.push_back(band + step * static_cast<double>(i + 1));
    }
    const int n = static_cast<int>(d.size());
    if (n < 3) return deepest;
    std::vector<int> valleys;
    for (int i = 1; i + 1 < n; ++i) {
        if (d[i] <= d[i - 1] && d[i] < d[i + 1] && std::isfinite(d[i])) valleys.push_back(i);
    }
    auto depth = std::min(kBeyondValleys, valleys.size());
    std::partial_sort(valleys.begin(), valleys.begin() + static_cast<std::ptrdiff_t>(depth), valleys.end(),
                      [&d](int a, int b) { return d[a] < d[b]; });
    valleys.resize(depth);
    // There a valley that shows less than half the answer's share cannot be deeper than the answer.
    if (manyPoints && step <= lobe / kBeyondManyPointsOversampling && toBeat < 1) {
        std::erase_if(valleys, [&](int i) { return 1 - d[i] < 0.5 * (1 - toBeat); });
    }
    depth = valleys.size();
    // Each valley alone, side by side on large data; weighed in their order afterwards.
    std::vector<PeriodogramMinimum> floors(depth);
    const bool large = g.largestProcess() > static_cast<std::size_t>(kDirectPoints);
    eachOf(depth, g.totalPoints() > kSideBySidePoints, [&](std::size_t v) {
        // Where the coarse grid is wider than half a lobe, the valley's floor is looked for around it.
        const double b = f[static_cast<std::size_t>(valleys[v])];
        if (step > lobe / 2) floors[v] = floorNear(s, b, step);
        // Large processes: where the slope changes sign, a handful of evaluations instead of Brent's dozens.
        else if (large || place == MinimumPlace::SlopeFloor) floors[v] = slopeFloor(g, b - step, b, b + step);
        else floors[v] = exactFloor(exact, b - step, b, b + step);
    });
    for (const PeriodogramMinimum& floor : floors) consider(floor);
    return deepest;
}

std::optional<CoarseGrids> coarseGrids(const AnalysisState& s, double band) {
    const double span = timeSpan(s);
    if (!(span > 0) || !std::isfinite(span) || !(band > 0) || !std::isfinite(band)) return std::nullopt;
    const ProjectedObjective g(s);
    if (!(g.leastEffectivePoints() > kDirectPoints)) return std::nullopt;
    const double lobe = kTrueFullTurn / span;
    const double step = lobe / kCoarseOversampling;
    const double inBand = std::ceil(band / step), count = std::ceil(kBeyondBandReach * band / step);
    if (!std::isfinite(step) || !(step > 0) || !(inBand >= 2) || !(count >= inBand + 3) ||
        count > kPeriodogramFinePoints + kBeyondMaxPoints) {
        return std::nullopt;
    }
    const std::vector<double> d = g.onGrid(step, step, static_cast<int>(count));
    CoarseGrids grids;
    for (Periodogram* part : {&grids.band, &grids.above}) part->step = step, part->lobe = lobe;
    const auto split = static_cast<std::size_t>(inBand);
    for (std::size_t i = 0; i < d.size(); ++i) {
        Periodogram& part = i < split ? grids.band : grids.above;
        part.frequencies.push_back(step * static_cast<double>(i + 1));
        part.deviations.push_back(d[i]);
    }
    return grids;
}

std::vector<PeriodogramMinimum> periodogramMinima(const AnalysisState& s, const Periodogram& periodogram,
                                                  MinimumPlace place, GridSums sums) {
    return periodogramMinima(ProjectedObjective(s, sums), periodogram, place);
}

std::vector<PeriodogramMinimum> periodogramMinima(const ProjectedObjective& g, const Periodogram& periodogram,
                                                  MinimumPlace place) {
    const std::vector<double>& d = periodogram.deviations;
    const std::vector<double>& f = periodogram.frequencies;
    const std::size_t n = d.size();
    std::vector<std::size_t> valleys;
    for (std::size_t i = 0; n >= 2 && i < n; ++i) {
        // A valley at the first grid point runs on towards 0: a period longer than the data.
        const bool belowLeft = i == 0 || d[i] <= d[i - 1];
        const bool belowRight = i + 1 == n || d[i] < d[i + 1];
        if (belowLeft && belowRight && std::isfinite(d[i])) valleys.push_back(i);
    }
    std::stable_sort(valleys.begin(), valleys.end(), [&d](std::size_t a, std::size_t b) { return d[a] < d[b]; });

    // A valley narrower than a few grid steps shows its depth poorly at its grid point, and among
    // many valleys of nearly one depth the deepest can rank far down. So the lowest valleys are
    // looked at again on a grid eight times finer across their two cells (rotations, nearly as
    // cheap as one fresh evaluation), and the lowest by that finer look are polished. A parabola
    // would not do: sharp valleys make its vertex far too low.
    // Only few points make such valleys: with many, the normal equations stay far from singular
    // and the measure varies no faster than the sums over the points, whose valleys are half a
    // lobe wide or more. The grid's ten or more points a lobe then place every valley's depth to
    // a fraction of a percent, and the lowest grid valleys are the ones polished.
    struct Candidate {
        std::size_t i = 0;
        double value = 0, low = 0, middle = 0, high = 0;  // the finer look's best point and its cell
    };
    const std::vector<std::size_t> ranked = valleys;
    if (valleys.size() > kPeriodogramCandidates) valleys.resize(kPeriodogramCandidates);
    // Each valley is looked at and polished alone, so on large data they go side by side: the same values.
    const bool floors = place != MinimumPlace::Grid;
    const bool sideBySide = floors && g.totalPoints() > kSideBySidePoints;
    const bool closerLooks = g.leastEffectivePoints() <= kDirectPoints;
    // The fit's coarse grid (many points, a quarter of a lobe apart) comes within half a step of
    // every floor, where its valley shows at least `seen` of the floor's share of the variance.
    const bool coarse = floors && !closerLooks &&
                        periodogram.step > 1.5 * periodogram.lobe / kPeriodogramLeastOversampling &&
                        periodogram.step <= (1 + 1e-9) * periodogram.lobe / kCoarseOversampling;
    const double seen = std::pow(std::cos(std::numbers::pi * periodogram.step / (2 * periodogram.lobe)), 2);
    std::vector<Candidate> candidates(valleys.size());
    constexpr int kFine = 8;
    const double fine = periodogram.step / kFine;
    const auto firstFine = [&](std::size_t i) { return i == 0 ? fine : f[i] - periodogram.step; };
    const bool lookCloser = floors && valleys.size() > kPeriodogramMinima && closerLooks;
    // A look summed a block of grid points at a time leaves out its far end, the next grid point,
    // which the valley's own point is already below: 16 points fill two blocks where 17 take three.
    const int lookLength = 2 * kFine + (g.gridSums() == GridSums::Packed ? 0 : 1);
    // One after another, the closer looks share their turns through a fine step; a shorter look is
    // the start of a full one.
    std::vector<std::vector<double>> looks;
    if (lookCloser && !sideBySide) {
        std::vector<double> firsts;
        for (const std::size_t i : valleys) firsts.push_back(firstFine(i));
        looks = g.onGrids(firsts, fine, lookLength);
    }
    eachOf(valleys.size(), sideBySide, [&](std::size_t at) {
        const std::size_t i = valleys[at];
        Candidate c{i, d[i], i == 0 ? f[0] * 1e-3 : f[i - 1], f[i], f[std::min(i + 1, n - 1)]};
        if (lookCloser) {
            const double first = firstFine(i);
            const int count = lookLength - (i == 0 ? 1 : 0) - (i + 1 == n ? kFine : 0);
            std::vector<double> v = looks.empty() ? g.onGrid(first, fine, count) : std::move(looks[at]);
            v.resize(static_cast<std::size_t>(count));
            const auto at = static_cast<int>(std::min_element(v.begin(), v.end()) - v.begin());
            if (v[at] < c.value) {
                c.value = v[at], c.middle = first + at * fine;
                c.low = std::max(c.middle - fine, c.low), c.high = std::min(c.middle + fine, c.high);
            }
        }
        candidates[at] = c;
    });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.value < b.value; });
    if (candidates.size() > kPeriodogramMinima) candidates.resize(kPeriodogramMinima);

    std::vector<PeriodogramMinimum> minima;
    const auto exact = [&g](double b) { return g.precise(b); };
    std::vector<std::optional<PeriodogramMinimum>> polished(candidates.size());
    const auto polish = [&](std::size_t at) {
        const Candidate& c = candidates[at];
        const std::size_t i = c.i;
        if (place == MinimumPlace::Grid) {
            const bool inside = i > 0 && i + 1 < n;
            polished[at] = inside ? parabolaVertex(f[i], periodogram.step, d[i - 1], d[i], d[i + 1])
                                  : PeriodogramMinimum{f[i], d[i]};
            return;
        }
        // A valley at the grid's top that still falls there has its floor beyond the periodogram.
        if (i + 1 == n && !(g.preciseWithSlope(f[i]).slope > 0)) return;
        // Processes of up to a hundred points keep Brent's floors to the last bit, unless asked otherwise.
        polished[at] = place == MinimumPlace::SlopeFloor || g.largestProcess() > static_cast<std::size_t>(kDirectPoints)
                           ? slopeFloor(g, c.low, c.middle, c.high)
                           : exactFloor(exact, c.low, c.middle, c.high);
    };
    const auto lowestFirst = [](const PeriodogramMinimum& a, const PeriodogramMinimum& b) {
        return a.deviation < b.deviation;
    };
    if (!coarse) {
        eachOf(candidates.size(), sideBySide, polish);
        for (const auto& m : polished) {
            if (m) minima.push_back(*m);
        }
        std::stable_sort(minima.begin(), minima.end(), lowestFirst);
        return minima;
    }
    // On the coarse grid a valley showing share x of the variance has its floor's share below
    // x / seen. So valleys are polished in the grid's order, a few at a time, until no unpolished
    // one could be deeper than the floors the fit's outputs rest on: the deepest, and the
    // alternatives beside it (each half a lobe from the deepest and from one another), with one to
    // spare. Those floors are then exactly the ones every valley polished would give.
    // The grid's ranking alone, the ten lowest and every valley that could be deeper than the
    // deepest of them, is the most polished; and all of it where the measure still falls at the
    // band's edge, which the refinement may take instead of the deepest floor.
    const double lobe = periodogram.lobe;
    const bool fallsAtEdge = n >= 2 && d[n - 1] < d[n - 2];
    const auto settled = [&](std::size_t next, double deepestOfFirst) {
        if (next >= ranked.size()) return true;
        if (fallsAtEdge || !(1 - minima.front().deviation > 0)) {
            return next >= kPeriodogramMinima && (fallsAtEdge ? 1 - d[ranked[next]] < seen * (1 - deepestOfFirst) : true);
        }
        const double bound = 1 - (1 - d[ranked[next]]) / seen;
        std::vector<double> taken;
        for (std::size_t at = 1; at < minima.size() && minima[at].deviation < bound; ++at) {
            const double b = minima[at].B;
            const bool distinct = std::fabs(b - minima.front().B) >= lobe / 2 &&
                                  std::all_of(taken.begin(), taken.end(), [&](double t) { return std::fabs(t - b) >= lobe / 2; });
            if (distinct) taken.push_back(b);
            if (taken.size() > kMaxAlternatives) return true;
        }
        return next >= kPeriodogramMinima && 1 - d[ranked[next]] < seen * (1 - deepestOfFirst);
    };
    candidates.clear();
    const std::size_t perRound = sideBySide ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    double deepestOfFirst = std::numeric_limits<double>::infinity();
    for (std::size_t done = 0; done < ranked.size();) {
        if (done > 0 && !minima.empty() && settled(done, deepestOfFirst)) break;
        if (done >= kPeriodogramMinima && minima.empty()) break;
        // A first round that could settle the outputs alone, then a valley a core; never past the
        // ten lowest in one round, so that the deepest of those is known.
        std::size_t last = done + (done == 0 ? kMaxAlternatives + 3 : perRound);
        if (done < kPeriodogramMinima) last = std::min(last, kPeriodogramMinima);
        last = std::min(last, ranked.size());
        for (std::size_t at = done; at < last; ++at) {
            const std::size_t i = ranked[at];
            candidates.push_back({i, d[i], i == 0 ? f[0] * 1e-3 : f[i - 1], f[i], f[std::min(i + 1, n - 1)]});
        }
        polished.resize(candidates.size());
        eachOf(last - done, sideBySide, [&, first = done](std::size_t at) { polish(first + at); });
        for (std::size_t at = done; at < last; ++at) {
            if (polished[at]) minima.push_back(*polished[at]);
        }
        std::stable_sort(minima.begin(), minima.end(), lowestFirst);
        done = last;
        if (done == std::min(kPeriodogramMinima, ranked.size()) && !minima.empty()) deepestOfFirst = minima.front().deviation;
    }
    if (minima.size() > kPeriodogramMinima) minima.resize(kPeriodogramMinima);
    return minima;
}

}  // namespace velmora
