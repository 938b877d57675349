#pragma once

// The fit at a fixed frequency. For a given b every process's best level, amplitude and phase is a
// small linear least-squares problem in M + a*sin(b (t - centre)) + c*cos(b (t - centre)), so the
// general relative deviation becomes a function of b alone: the objective of the refinement and
// of the periodogram. Centring times and values keeps the columns as far apart as the data allow.

#include <algorithm>
#include <span>
#include <vector>

#include "core/analysis_state.h"
#include "fit/nufft.h"

namespace velmora {

// Processes this small are always summed directly along a grid: cheap, and their periodograms stay
// exactly what they have always been.
inline constexpr int kDirectPoints = 100;

// angle - b * centre, brought into [0, 2 pi) modulo the true turn (not the program's shorter turn
// constant). The product is carried with its rounding error, so far time origins keep every bit
// of the phase that the frequency and the time centre determine.
double phaseWithinTurn(double angle, double b, double centre);

struct LinearFit {
    double m = 0, a = 0, c = 0;  // m + a*sin(b (t - centre)) + c*cos(b (t - centre))
    double residualSquares = 0;
};

// A value of the objective with its slope in b.
struct ValueAndSlope {
    double value = 0;
    double slope = 0;
};

// One process's observations as plain vectors; weights empty means every point weighs 1.
struct ProcessObservations {
    std::vector<double> times, values, weights;
};

// How a grid sums small processes: point after point, the values they have always had; or several
// points side by side in vector registers, the same sums to rounding and faster.
enum class GridSums { InOrder, Packed };

// With weights w the measure of a process is sum w r^2 / sum w (x - weighted mean)^2; with all
// weights 1 it is the unweighted measure.
class ProjectedObjective {
public:
    explicit ProjectedObjective(const AnalysisState& s, GridSums sums = GridSums::InOrder);
    explicit ProjectedObjective(const std::vector<ProcessObservations>& processes, GridSums sums = GridSums::InOrder);

    // Through the 3 x 3 normal equations: fast, accurate to their rounding noise.
    double operator()(double b) const;
    // With explicit residuals: exact down to the last bits of a near-perfect fit.
    double precise(double b) const;
    // precise(b) and its derivative, from the residuals at the best linear parameters (which do
    // not move the objective to first order). Its zero places a minimum to the last bits, where
    // the values alone only place it to the square root of their precision.
    ValueAndSlope preciseWithSlope(double b) const;
    // The objective on the grid b0, b0 + step, ..., b0 + (count - 1) step.
    std::vector<double> onGrid(double b0, double step, int count) const;
    // onGrid from each of `firsts`, every grid alike to its own onGrid's values: on small processes
    // the turns through a step are taken once for all of them.
    std::vector<std::vector<double>> onGrids(std::span<const double> firsts, double step, int count) const;

    LinearFit fitProcess(int p, double b) const;
    // The fit of process p as F = M + A*sin(b t + C), the phase within one turn.
    void parametersAt(int p, double b, double& m, double& amplitude, double& phase) const;

    [[nodiscard]] int processCount() const { return static_cast<int>(process_.size()); }
    [[nodiscard]] GridSums gridSums() const { return gridSums_; }
    [[nodiscard]] std::size_t largestProcess() const {
        std::size_t largest = 0;
        for (const Series& series : process_) largest = std::max(largest, series.t.size());
        return largest;
    }
    [[nodiscard]] std::size_t totalPoints() const {
        std::size_t total = 0;
        for (const Series& series : process_) total += series.t.size();
        return total;
    }
    // The fewest points any process counts as: with weights w, (sum w)^2 / sum w^2, which a few
    // points weighing far more than the rest bring down to about their number.
    [[nodiscard]] double leastEffectivePoints() const;
    [[nodiscard]] int pointCount(int p) const { return static_cast<int>(series(p).t.size()); }
    [[nodiscard]] double timeCentre(int p) const { return series(p).timeCentre; }
    [[nodiscard]] double centredTime(int p, int k) const { return series(p).t[static_cast<std::size_t>(k - 1)]; }
    [[nodiscard]] double centredValue(int p, int k) const { return series(p).y[static_cast<std::size_t>(k - 1)]; }
    // The latest minus the earliest time over all processes.
    [[nodiscard]] double timeSpan() const;

private:
    friend class NearFrequency;
    struct NormalSums;
    // A process's points centred on their mean time and (weighted) mean value.
    struct Series {
        std::vector<double> t, y, w, rawTime;
        double timeCentre = 0, valueCentre = 0;
        double valueSquares = 0;  // sum w y^2 of the centred values
        double weightSum = 0;     // the point count when unweighted
        double dispersion = 0;    // the population variance, which the unweighted measure divides by
        bool weighted = false;
    };
    [[nodiscard]] const Series& series(int p) const { return process_[static_cast<std::size_t>(p - 1)]; }
    void centre(Series& series);
    [[nodiscard]] double measureOf(const Series& series, double residualSquares) const;
    ValueAndSlope processPrecise(int p, double b) const;
    double share(int p, double b, const NormalSums& sums) const;
    void directOnGrid(int p, double b0, double step, std::vector<double>& values) const;
    void directOnGrids(int p, std::span<const double> firsts, double step, std::span<std::vector<double>> grids) const;
    void packedOnGrids(int p, std::span<const double> firsts, double step, std::span<std::vector<double>> grids) const;
    // The small process p on grids from each of `firsts`, as gridSums_ says.
    void smallOnGrids(int p, std::span<const double> firsts, double step, std::span<std::vector<double>> grids) const {
        if (gridSums_ == GridSums::Packed) packedOnGrids(p, firsts, step, grids);
        else directOnGrids(p, firsts, step, grids);
    }
    void fastOnGrid(int p, double b0, double step, std::vector<double>& values, NufftScratch& scratch) const;
    void splitOnGrid(int p, double b0, double step, std::vector<double>& values) const;

    std::vector<Series> process_;
    double timeRounding_ = 0;  // a unit in the last place of the largest time
    GridSums gridSums_ = GridSums::InOrder;
};

// preciseWithSlope at frequencies within `reach` of `centre`, for polishing a floor on large data:
// every point's sine and cosine at the centre are taken once, and those at b follow by turning them
// through (b - centre) t, whose sine and cosine a short series gives to the last bits while that
// angle is small. Agrees with preciseWithSlope to rounding (about 1e-15 relative); further away, or
// where the angle is not small, it is preciseWithSlope itself. One per thread: it keeps scratch.
class NearFrequency {
public:
    NearFrequency(const ProjectedObjective& g, double centre, double reach);
    ValueAndSlope operator()(double b);

private:
    const ProjectedObjective& g_;
    double centre_ = 0, reach_ = 0, largestTime_ = 0;
    std::vector<std::vector<double>> sine_, cosine_;  // at the centre, by process from 0
    std::vector<double> turnedSine_, turnedCosine_;
};

}  // namespace velmora
