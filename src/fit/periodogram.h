#pragma once

// The shared-frequency periodogram of the fit's own measure: at each trial frequency B, every
// process's level, amplitude and phase by exact linear least squares, scored with the general
// relative deviation. Its minima are the candidate answers of the fit, wherever the time unit puts
// them.
//
// The grid runs from one grid step above 0 up to the upper frequency, spaced a twentieth of a lobe
// (2 pi / the time span) apart, a tenth on very long grids, so that no valley falls between two
// grid points. By default the
// upper frequency is pi / (the median positive step between successive times of a process): for
// evenly spaced times only aliases lie beyond it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis_state.h"
#include "fit/projected.h"

namespace velmora {

class ProjectedObjective;

inline constexpr int kPeriodogramOversampling = 20;       // grid points per lobe
inline constexpr int kPeriodogramLeastOversampling = 10;  // ... on a grid longer than the fine one's limit
inline constexpr double kPeriodogramFinePoints = 200000;
inline constexpr double kPeriodogramMaxPoints = 10000000;  // beyond this the grid is coarsened to fit
// ... where every process has 100 points or fewer: each is summed directly, at a cost per frequency.
inline constexpr double kPeriodogramSmallDataMaxPoints = 2000000;
inline constexpr std::size_t kPeriodogramMinima = 10;      // the lowest minima are polished and kept
inline constexpr std::size_t kMaxAlternatives = 3;         // next-best answers a fit lists
inline constexpr std::size_t kPeriodogramCandidates = 40;  // the lowest valleys looked at more finely

struct Periodogram {
    std::vector<double> frequencies;
    std::vector<double> deviations;
    double step = 0;          // grid spacing
    double lobe = 0;          // 2 pi / the time span
};

struct PeriodogramMinimum {
    double B = 0;
    double deviation = 0;
};

enum class MinimumPlace {
    Grid,      // the grid point and a parabola's vertex through it and its neighbours: no more sines
    Floor,     // the valley's floor: Brent's minimisation of the exact measure in the grid cells
               // around it, its deviation the exact measure there
    SlopeFloor,  // the same floor where the exact measure's slope changes sign, on processes of any
                 // size: a handful of evaluations instead of Brent's dozens, the floor's place to
                 // 1e-13 relative rather than to Brent's last bits
};

// Deviations this close are one and the same: equal within 1e-12 relative (exact aliases), or both
// at the rounding level of an exact fit.
inline bool sameDeviation(double a, double b) {
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b)) + 1e-20;
}

// The observations' time span (latest minus earliest time over all processes).
double timeSpan(const AnalysisState& s);

// pi / the median positive step between successive (sorted) times of a process; 0 when no process
// has two different times.
double defaultMaxFrequency(const AnalysisState& s);

// The step of the lattice the times of every process lie on (every difference within a process a
// whole multiple of it, to the precision the times were written with), or 0 when they lie on none
// or on one far finer than the median step. On such times the frequencies b, 2 pi / step - b and
// 2 pi / step + b fit exactly alike.
double latticeStep(const AnalysisState& s);

// b's exact alias in [0, pi / step] for times on a lattice of that step; b itself when step is 0.
double foldedFrequency(double b, double step);

// Empty when the times have no span. maxFrequency <= 0 takes the default. Needs Dispersion(p) > 0
// and finite for every process.
// `sums` says how small processes are summed along the grid.
Periodogram computePeriodogram(const AnalysisState& s, double maxFrequency = 0, GridSums sums = GridSums::InOrder);

// The same on observations held outside a state: the grid up to maxFrequency (> 0) for times of
// the given span, at most maxPoints long.
Periodogram periodogramOf(const ProjectedObjective& g, double span, double maxFrequency,
                          double maxPoints = kPeriodogramMaxPoints);

// The grid's lowest local minima, lowest deviation first.
std::vector<PeriodogramMinimum> periodogramMinima(const AnalysisState& s, const Periodogram& periodogram,
                                                  MinimumPlace place = MinimumPlace::Floor,
                                                  GridSums sums = GridSums::InOrder);
std::vector<PeriodogramMinimum> periodogramMinima(const ProjectedObjective& g, const Periodogram& periodogram,
                                                  MinimumPlace place = MinimumPlace::Floor);

// The upper frequency the periodogram searches: maxFrequency, or by default pi / the median step.
double bandLimit(const AnalysisState& s, double maxFrequency);

// How far above the band a deeper minimum is still looked for on a coarse grid.
inline constexpr double kBeyondBandReach = 8;

// The exact floor of the valley around b: a grid `halfWidth` either side, then Brent's
// minimisation of the exact measure in the best grid cell.
PeriodogramMinimum floorNear(const AnalysisState& s, double b, double halfWidth);

// The deepest minimum above `band`: on a coarse grid up to kBeyondBandReach times the band (`above`
// where it is already computed), and in the valleys around `starts` (frequencies where the search
// ended, however far up), each polished to its exact floor. Nothing when the times have no span.
// On processes of many points a coarse valley that cannot come near `toBeat` (the answer's
// deviation) is not polished. `place` says how the floors are found (Floor or SlopeFloor).
std::optional<PeriodogramMinimum> deepestBeyondBand(const AnalysisState& s, double band,
                                                    std::span<const double> starts,
                                                    double toBeat = std::numeric_limits<double>::infinity(),
                                                    const Periodogram* above = nullptr,
                                                    MinimumPlace place = MinimumPlace::Floor,
                                                    GridSums sums = GridSums::InOrder);

// Where every process has many points the fit's global stage needs no fine grid: its valleys are
// half a lobe wide or more, and a grid of kCoarseOversampling points a lobe comes within an eighth
// of a lobe of every floor, where the valley still shows cos^2(pi / 8), 85%, of the floor's share
// of the variance. So one grid from one step above 0 to kBeyondBandReach times the band serves
// both the band and the look above it: one transform instead of the band's fine one and a second
// above it. Split at the band; nothing where some process has few points or the grid would be
// longer than the two it replaces.
inline constexpr int kCoarseOversampling = 4;
struct CoarseGrids {
    Periodogram band, above;
};
std::optional<CoarseGrids> coarseGrids(const AnalysisState& s, double band);

}  // namespace velmora
