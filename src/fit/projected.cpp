#include "fit/projected.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>

#include "core/turns.h"
#include "fit/measures.h"
#include "fit/nufft.h"
#include "fit/vector_kernels.h"

namespace velmora {

namespace {

// What the true turn's double leaves out of 2 pi: with it, 2 pi is the sum of two doubles.
constexpr double kTurnLow = 2.4492935982947064e-16;

// Grid points between fresh sines: the rotations that carry the sines along the grid gather a few
// units in the last place each.
constexpr int kRotationsPerAnchor = 256;

// A sine or cosine column within this many roundings of its angles (b * t, the time's own and its
// centring's) of nothing is taken as 0.
constexpr double kAngleRoundings = 32;

// Frequencies scored per transform, so that memory stays bounded on grids of millions.
constexpr int kFastBlock = 1 << 19;

// Two doubles in one vector register: two points worked side by side.
using Pair = double __attribute__((vector_size(16)));

using Design = Eigen::Matrix<double, Eigen::Dynamic, 3>;
using Column = Eigen::VectorXd;
using Columns = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, Eigen::Dynamic, 3>;

}  // namespace

double phaseWithinTurn(double angle, double b, double centre) {
    const double product = b * centre;
    const double productError = std::fma(b, centre, -product);
    const double head = angle - product;
    if (!std::isfinite(head)) return 0;
    // The rounding error of the difference, exactly (Knuth's two-sum), and the product's: head +
    // tail is angle - b * centre to far below a unit in the last place of the result.
    const double rounded = head - angle;
    const double sumError = (angle - (head - rounded)) + (-product - rounded);
    const double tail = sumError - productError;
    const double turns = std::nearbyint(head / kTrueFullTurn);
    const double turnsHigh = turns * kTrueFullTurn;
    const double turnsHighError = std::fma(turns, kTrueFullTurn, -turnsHigh);
    double phase = (head - turnsHigh) + (tail - turnsHighError - turns * kTurnLow);
    if (phase < 0) phase += kTrueFullTurn;
    if (phase >= kTrueFullTurn) phase -= kTrueFullTurn;
    return phase;
}

// Sums over one process's points of the products of 1, sin x, cos x and the centred value y.
struct ProjectedObjective::NormalSums {
    double s = 0, c = 0, ss = 0, sc = 0, cc = 0, ys = 0, yc = 0, y = 0;

    // A weight of 1 leaves every product exactly the unweighted one.
    void add(double sine, double cosine, double value, double weight) {
        s += weight * sine, c += weight * cosine;
        ss += weight * sine * sine, sc += weight * sine * cosine, cc += weight * cosine * cosine;
        ys += weight * value * sine, yc += weight * value * cosine, y += weight * value;
    }
};

namespace {

// The solution of the normal equations, or false where they are too ill-conditioned to trust (two
// points, a frequency near 0 where the cosine column becomes nearly the constant one, equal
// times); a rank-revealing QR of the design then gives the minimum-norm answer instead.
template <typename Sums>
bool solveNormal(double n, const Sums& sums, Eigen::Vector3d& beta) {
    Eigen::Matrix3d gram;
    gram << n, sums.s, sums.c, sums.s, sums.ss, sums.sc, sums.c, sums.sc, sums.cc;
    const Eigen::LDLT<Eigen::Matrix3d> ldlt(gram);
    const Eigen::Vector3d pivots = ldlt.vectorD().cwiseAbs();
    if (ldlt.info() != Eigen::Success || !(pivots.minCoeff() > 1e-9 * pivots.maxCoeff())) return false;
    beta = ldlt.solve(Eigen::Vector3d(sums.y, sums.ys, sums.yc));
    return true;
}

}  // namespace

ProjectedObjective::ProjectedObjective(const AnalysisState& s, GridSums sums) : gridSums_(sums) {
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = s.PointCount(p);
        Series series;
        series.dispersion = s.Dispersion(p);
        for (int k = 1; k <= n; ++k) {
            series.rawTime.push_back(s.ObsTime(p, k));
            series.y.push_back(s.ObsValue(p, k));
        }
        series.weighted = s.Weighted;
        series.w = series.weighted ? pointWeights(s, p) : std::vector<double>(static_cast<std::size_t>(n), 1.0);
        centre(series);
        process_.push_back(std::move(series));
    }
}

ProjectedObjective::ProjectedObjective(const std::vector<ProcessObservations>& processes, GridSums sums)
    : gridSums_(sums) {
    for (const ProcessObservations& observations : processes) {
        Series series;
        series.rawTime = observations.times;
        series.y = observations.values;
        series.weighted = !observations.weights.empty();
        series.w = series.weighted ? observations.weights : std::vector<double>(series.y.size(), 1.0);
        double mean = 0;
        for (const double y : series.y) mean += y;
        mean /= static_cast<double>(series.y.size());
        for (const double y : series.y) series.dispersion += (y - mean) * (y - mean);
        series.dispersion /= static_cast<double>(series.y.size());
        centre(series);
        process_.push_back(std::move(series));
    }
}

// Takes the raw times and values (in t's place: y) to their centred form.
void ProjectedObjective::centre(Series& series) {
    const std::size_t n = series.y.size();
    double values = 0, times = 0, weights = 0;
    for (std::size_t k = 0; k < n; ++k) {
        values += series.w[k] * series.y[k], times += series.rawTime[k], weights += series.w[k];
    }
    series.weightSum = weights;
    series.valueCentre = values / weights;
    series.timeCentre = times / static_cast<double>(n);
    series.t.resize(n);
    double squares = 0;
    for (std::size_t k = 0; k < n; ++k) {
        series.t[k] = series.rawTime[k] - series.timeCentre;
        series.y[k] -= series.valueCentre;
        squares += series.w[k] * series.y[k] * series.y[k];
        timeRounding_ = std::max(timeRounding_, std::fabs(series.rawTime[k]) * 0x1p-52);
    }
    series.valueSquares = squares;
}

double ProjectedObjective::measureOf(const Series& series, double residualSquares) const {
    if (series.weighted) return residualSquares / series.valueSquares;
    return residualSquares / static_cast<double>(series.t.size()) / series.dispersion;
}

double ProjectedObjective::leastEffectivePoints() const {
    double least = std::numeric_limits<double>::infinity();
    for (const Series& series : process_) {
        double sum = 0, squares = 0;
        for (const double w : series.w) sum += w, squares += w * w;
        least = std::min(least, squares > 0 ? sum * sum / squares : 0.0);
    }
    return process_.empty() ? 0 : least;
}

double ProjectedObjective::timeSpan() const {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Series& series : process_) {
        for (const double t : series.rawTime) low = std::min(low, t), high = std::max(high, t);
    }
    return high - low;
}

double ProjectedObjective::operator()(double b) const {
    double sum = 0;
    for (int p = 1; p <= processCount(); ++p) {
        const Series& d = series(p);
        NormalSums sums;
        for (std::size_t k = 0; k < d.t.size(); ++k) {
            const double x = b * d.t[k];
            sums.add(std::sin(x), std::cos(x), d.y[k], d.w[k]);
        }
        sum += share(p, b, sums);
    }
    return sum / processCount();
}

// An error in the solution enters the residuals only squared, so the normal equations still
// serve to solve where they are well conditioned.
ValueAndSlope ProjectedObjective::processPrecise(int p, double b) const {
    const Series& d = series(p);
    const std::size_t n = d.t.size();
    std::vector<double> sines(n), cosines(n);
    NormalSums sums;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = b * d.t[k];
        sines[k] = std::sin(x), cosines[k] = std::cos(x);
        sums.add(sines[k], cosines[k], d.y[k], d.w[k]);
    }
    Eigen::Vector3d beta;
    if (!solveNormal(d.weightSum, sums, beta)) {
        const LinearFit f = fitProcess(p, b);
        beta = Eigen::Vector3d(f.m, f.a, f.c);
    }
    // d/db of the residual y - m - a sin(b t) - c cos(b t) is -t (a cos(b t) - c sin(b t)).
    double squares = 0, slope = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double r = d.y[k] - beta(0) - beta(1) * sines[k] - beta(2) * cosines[k];
        squares += d.w[k] * r * r;
        slope -= 2 * d.w[k] * r * d.t[k] * (beta(1) * cosines[k] - beta(2) * sines[k]);
    }
    const double scale = d.weighted ? 1.0 / d.valueSquares : 1.0 / static_cast<double>(n) / d.dispersion;
    return {squares * scale, slope * scale};
}

double ProjectedObjective::precise(double b) const { return preciseWithSlope(b).value; }

NearFrequency::NearFrequency(const ProjectedObjective& g, double centre, double reach) : g_(g), centre_(centre) {
    std::size_t largest = 0;
    for (const auto& series : g.process_) {
        for (const double t : series.t) largestTime_ = std::max(largestTime_, std::fabs(t));
        largest = std::max(largest, series.t.size());
    }
    // Beyond the series' angle every frequency is evaluated afresh.
    reach_ = std::min(std::fabs(reach), kSeriesAngle / std::max(largestTime_, 1e-300));
    if (!(reach_ > 0) || !std::isfinite(centre)) return;
    for (const auto& series : g.process_) {
        std::vector<double> sine(series.t.size()), cosine(series.t.size());
        sinesAndCosines(centre, series.t.data(), series.t.size(), sine.data(), cosine.data());
        sine_.push_back(std::move(sine)), cosine_.push_back(std::move(cosine));
    }
    turnedSine_.resize(largest), turnedCosine_.resize(largest);
}

ValueAndSlope NearFrequency::operator()(double b) {
    const double offset = b - centre_;
    if (sine_.empty() || !(std::fabs(offset) <= reach_)) return g_.preciseWithSlope(b);
    const double largestAngle = std::fabs(offset) * largestTime_;
    const int terms = largestAngle <= kShortSeriesAngle ? 5 : largestAngle <= kMiddleSeriesAngle ? 7 : 10;
    ValueAndSlope sum;
    for (int p = 1; p <= g_.processCount(); ++p) {
        const auto& d = g_.series(p);
        const std::size_t n = d.t.size();
        std::array<double, 8> at{};
        nearTurnSums(terms, n, offset, d.t.data(), sine_[static_cast<std::size_t>(p - 1)].data(),
                     cosine_[static_cast<std::size_t>(p - 1)].data(), d.w.data(), d.y.data(), turnedSine_.data(),
                     turnedCosine_.data(), at);
        ProjectedObjective::NormalSums sums;
        sums.s = at[0], sums.c = at[1], sums.ss = at[2], sums.sc = at[3], sums.cc = at[4];
        sums.ys = at[5], sums.yc = at[6], sums.y = at[7];
        Eigen::Vector3d beta;
        if (!solveNormal(d.weightSum, sums, beta)) {
            const LinearFit f = g_.fitProcess(p, b);
            beta = Eigen::Vector3d(f.m, f.a, f.c);
        }
        double squares = 0, slope = 0;
        nearResiduals(n, turnedSine_.data(), turnedCosine_.data(), d.w.data(), d.y.data(), d.t.data(),
                      {beta(0), beta(1), beta(2)}, squares, slope);
        const double scale = d.weighted ? 1.0 / d.valueSquares : 1.0 / static_cast<double>(n) / d.dispersion;
        sum.value += squares * scale;
        sum.slope += slope * scale;
    }
    sum.value /= g_.processCount();
    sum.slope /= g_.processCount();
    return sum;
}

ValueAndSlope ProjectedObjective::preciseWithSlope(double b) const {
    ValueAndSlope sum;
    for (int p = 1; p <= processCount(); ++p) {
        const ValueAndSlope share = processPrecise(p, b);
        sum.value += share.value;
        sum.slope += share.slope;
    }
    sum.value /= processCount();
    sum.slope /= processCount();
    return sum;
}

std::vector<double> ProjectedObjective::onGrid(double b0, double step, int count) const {
    const auto size = static_cast<std::size_t>(std::max(count, 0));
    std::vector<double> values(size, 0.0);
    const auto fast = [&](int p) {
        const std::size_t n = series(p).t.size();
        return n > static_cast<std::size_t>(kDirectPoints) && nufftPays(n, size);
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // A transform's grids are kept for the next process on the same slot, and go with this call.
    std::vector<NufftScratch> scratch(cores);
    const auto add = [&](int p, std::vector<double>& into, NufftScratch& slot) {
        if (fast(p)) fastOnGrid(p, b0, step, into, slot);
        else if (series(p).t.size() > static_cast<std::size_t>(kDirectPoints)) splitOnGrid(p, b0, step, into);
        else smallOnGrids(p, std::span<const double>(&b0, 1), step, std::span<std::vector<double>>(&into, 1));
    };
    int transforms = 0;
    for (int p = 1; p <= processCount(); ++p) transforms += fast(p) ? 1 : 0;
    if (cores < 2 || transforms < 2) {
        for (int p = 1; p <= processCount(); ++p) add(p, values, scratch[0]);
    } else {
        // Long grids of large processes: a few processes at a time side by side, each into its own
        // values, added in process order: the same bits as one after another, on any number of cores.
        std::vector<std::vector<double>> own(cores, std::vector<double>(size));
        for (int first = 1; first <= processCount(); first += static_cast<int>(cores)) {
            const int last = std::min(processCount(), first + static_cast<int>(cores) - 1);
            {
                std::vector<std::jthread> helpers;
                for (int p = first + 1; p <= last; ++p) {
                    helpers.emplace_back([&, p] {
                        std::fill(own[p - first].begin(), own[p - first].end(), 0.0);
                        add(p, own[p - first], scratch[p - first]);
                    });
                }
                std::fill(own[0].begin(), own[0].end(), 0.0);
                add(first, own[0], scratch[0]);
            }
            for (int p = first; p <= last; ++p) {
                const std::vector<double>& share = own[p - first];
                for (std::size_t i = 0; i < size; ++i) values[i] += share[i];
            }
        }
    }
    for (double& value : values) value /= processCount();
    return values;
}

// The sines and cosines of neighbouring grid points follow by one rotation each, far cheaper than
// the library's sine; they are taken afresh every few hundred points so that errors cannot gather.
// The grid runs outside the points, so that the rotations run over contiguous values.
void ProjectedObjective::directOnGrid(int p, double b0, double step, std::vector<double>& values) const {
    directOnGrids(p, std::span<const double>(&b0, 1), step, std::span<std::vector<double>>(&values, 1));
}

// Grids of one step from several first frequencies: each point's turn through a step is taken once
// for all of them; each grid's values are those it has alone.
void ProjectedObjective::directOnGrids(int p, std::span<const double> firsts, double step,
                                       std::span<std::vector<double>> grids) const {
    const Series& d = series(p);
    const std::size_t n = d.t.size();
    const std::vector<double>& t = d.t;
    const std::vector<double>& y = d.y;
    const std::vector<double>& w = d.w;
    std::vector<double> sine(n), cosine(n), turnSine(n), turnCosine(n);
    double valueSum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        valueSum += w[k] * y[k];
        turnSine[k] = std::sin(step * t[k]), turnCosine[k] = std::cos(step * t[k]);
    }
    for (std::size_t grid = 0; grid < firsts.size(); ++grid) {
        const double b0 = firsts[grid];
        std::vector<double>& values = grids[grid];
        const int count = static_cast<int>(values.size());
        for (int i = 0; i < count; ++i) {
            if (i % kRotationsPerAnchor == 0) {
                const double b = b0 + i * step;
                for (std::size_t k = 0; k < n; ++k) sine[k] = std::sin(b * t[k]), cosine[k] = std::cos(b * t[k]);
            }
            NormalSums sums;
            if (d.weighted) {
                for (std::size_t k = 0; k < n; ++k) sums.add(sine[k], cosine[k], y[k], w[k]);
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    sums.s += sine[k], sums.c += cosine[k];
                    sums.ss += sine[k] * sine[k], sums.sc += sine[k] * cosine[k];
                    sums.ys += y[k] * sine[k], sums.yc += y[k] * cosine[k];
                }
                // sin^2 + cos^2 = 1 saves a sum.
                sums.cc = d.weightSum - sums.ss;
            }
            sums.y = valueSum;
            for (std::size_t k = 0; k < n; ++k) {
                const double next = sine[k] * turnCosine[k] + cosine[k] * turnSine[k];
                cosine[k] = cosine[k] * turnCosine[k] - sine[k] * turnSine[k];
                sine[k] = next;
            }
            values[static_cast<std::size_t>(i)] += share(p, b0 + i * step, sums);
        }
    }
}


// As directOnGrids, with neighbouring grid points side by side in vector registers (see
// gridBlockSums): the same values to rounding, several times faster.
void ProjectedObjective::packedOnGrids(int p, std::span<const double> firsts, double step,
                                       std::span<std::vector<double>> grids) const {
    const Series& d = series(p);
    const std::size_t n = d.t.size();
    const auto lanes = static_cast<std::size_t>(gridLanes());
    // Each point's turns through 0 .. lanes - 1 grid steps, point after point, and through a block.
    std::vector<double> stepSine(n * lanes), stepCosine(n * lanes), sine(n), cosine(n), blockSine(n), blockCosine(n);
    for (std::size_t j = 0; j < lanes; ++j) {
        sinesAndCosines(static_cast<double>(j) * step, d.t.data(), n, sine.data(), cosine.data());
        for (std::size_t k = 0; k < n; ++k) stepSine[k * lanes + j] = sine[k], stepCosine[k * lanes + j] = cosine[k];
    }
    sinesAndCosines(static_cast<double>(lanes) * step, d.t.data(), n, blockSine.data(), blockCosine.data());
    ShareTerms terms;
    for (std::size_t k = 0; k < n; ++k) terms.valueSum += d.w[k] * d.y[k];
    terms.weightSum = d.weightSum, terms.perWeight = 1 / d.weightSum;
    terms.levelExplained = terms.valueSum * terms.valueSum * terms.perWeight;
    terms.valueSquares = d.valueSquares;
    terms.scale = d.weighted ? 1 / d.valueSquares : 1 / (static_cast<double>(n) * d.dispersion);
    GridBlockSums block{};
    for (std::size_t grid = 0; grid < firsts.size(); ++grid) {
        const double b0 = firsts[grid];
        std::vector<double>& values = grids[grid];
        const auto count = values.size();
        for (std::size_t first = 0; first < count; first += lanes) {
            // kRotationsPerAnchor is a whole number of blocks.
            if (first % kRotationsPerAnchor == 0) {
                sinesAndCosines(b0 + static_cast<double>(first) * step, d.t.data(), n, sine.data(), cosine.data());
            }
            gridBlockSums(d.weighted, n, sine.data(), cosine.data(), stepSine.data(), stepCosine.data(),
                          blockSine.data(), blockCosine.data(), d.y.data(), d.w.data(), terms, block);
            for (std::size_t j = 0; j < lanes && first + j < count; ++j) {
                if (block.conditioned[j]) {
                    values[first + j] += block.share[j];
                    continue;
                }
                NormalSums sums;
                sums.s = block.sums[0][j], sums.c = block.sums[1][j], sums.ss = block.sums[2][j];
                sums.sc = block.sums[3][j], sums.cc = d.weighted ? block.sums[4][j] : d.weightSum - sums.ss;
                sums.ys = block.sums[5][j], sums.yc = block.sums[6][j], sums.y = terms.valueSum;
                values[first + j] += share(p, b0 + static_cast<double>(first + j) * step, sums);
            }
        }
    }
}

std::vector<std::vector<double>> ProjectedObjective::onGrids(std::span<const double> firsts, double step, int count) const {
    std::vector<std::vector<double>> grids;
    if (largestProcess() > static_cast<std::size_t>(kDirectPoints)) {
        for (const double first : firsts) grids.push_back(onGrid(first, step, count));
        return grids;
    }
    grids.assign(firsts.size(), std::vector<double>(static_cast<std::size_t>(std::max(count, 0)), 0.0));
    for (int p = 1; p <= processCount(); ++p) smallOnGrids(p, firsts, step, grids);
    for (std::vector<double>& values : grids) {
        for (double& value : values) value /= processCount();
    }
    return grids;
}

// Large processes: the same rotations, but point by point along a stretch of the grid, so that
// the sums of every frequency gather in a small table while a point's sine turns in registers
// (the grid-by-grid order makes each sum wait on the one before it). Points go in pairs, one in
// each half of a two-double vector: even and odd points are summed apart and added at the end.
namespace {

struct PairSums {
    Pair s{}, c{}, ss{}, sc{}, cc{}, ys{}, yc{};
};

template <bool Weighted>
inline void takePair(PairSums& at, Pair si, Pair co, Pair weight, Pair value) {
    if constexpr (Weighted) {
        const Pair ws = weight * si, wc = weight * co;
        at.s += ws, at.c += wc;
        at.ss += ws * si, at.sc += ws * co, at.cc += wc * co;
        at.ys += value * ws, at.yc += value * wc;
    } else {
        at.s += si, at.c += co;
        at.ss += si * si, at.sc += si * co;
        at.ys += value * si, at.yc += value * co;
    }
}

}  // namespace

void ProjectedObjective::splitOnGrid(int p, double b0, double step, std::vector<double>& values) const {
    constexpr int kStretch = 32;  // divides kRotationsPerAnchor
    const Series& d = series(p);
    const std::size_t n = d.t.size();
    const std::vector<double>& t = d.t;
    // Padded to whole pairs with a point of weight and value 0, which adds nothing.
    const std::size_t padded = (n + 3) / 4 * 4;
    std::vector<double> y(padded, 0.0), w(padded, 0.0);
    std::copy(d.y.begin(), d.y.end(), y.begin());
    std::copy(d.w.begin(), d.w.end(), w.begin());
    std::vector<double> sine(padded, 0.0), cosine(padded, 0.0), turnSine(padded, 0.0), turnCosine(padded, 1.0);
    double valueSum = 0, largestTime = 0;
    for (std::size_t k = 0; k < n; ++k) valueSum += w[k] * y[k], largestTime = std::max(largestTime, std::fabs(t[k]));
    // The turns are small angles on short grids: their series is cheaper than the library's sine.
    const bool smallTurns = std::fabs(step) * largestTime <= kSeriesAngle;
    if (smallTurns) {
        for (std::size_t k = 0; k < n; ++k) seriesSineCosine<12>(step * t[k], turnSine[k], turnCosine[k]);
    } else {
        sinesAndCosines(step, t.data(), n, turnSine.data(), turnCosine.data());
    }
    const auto pairAt = [](const std::vector<double>& v, std::size_t k) { return Pair{v[k], v[k + 1]}; };
    std::array<PairSums, kStretch> table{};
    const int count = static_cast<int>(values.size());
    for (int first = 0; first < count; first += kStretch) {
        const int length = std::min(kStretch, count - first);
        if (first % kRotationsPerAnchor == 0) {
            const double b = b0 + first * step;
            sinesAndCosines(b, t.data(), n, sine.data(), cosine.data());
        }
        std::fill(table.begin(), table.end(), PairSums{});
        for (std::size_t k = 0; k < padded; k += 2) {
            Pair si = pairAt(sine, k), co = pairAt(cosine, k);
            const Pair ts = pairAt(turnSine, k), tc = pairAt(turnCosine, k), weight = pairAt(w, k), value = pairAt(y, k);
            for (int j = 0; j < length; ++j) {
                if (d.weighted) takePair<true>(table[static_cast<std::size_t>(j)], si, co, weight, value);
                else takePair<false>(table[static_cast<std::size_t>(j)], si, co, weight, value);
                const Pair next = si * tc + co * ts;
                co = co * tc - si * ts;
                si = next;
            }
            sine[k] = si[0], sine[k + 1] = si[1], cosine[k] = co[0], cosine[k + 1] = co[1];
        }
        for (int j = 0; j < length; ++j) {
            const PairSums& at = table[static_cast<std::size_t>(j)];
            NormalSums sums;
            sums.s = at.s[0] + at.s[1], sums.c = at.c[0] + at.c[1];
            sums.ss = at.ss[0] + at.ss[1], sums.sc = at.sc[0] + at.sc[1];
            sums.cc = d.weighted ? at.cc[0] + at.cc[1] : d.weightSum - sums.ss;
            sums.ys = at.ys[0] + at.ys[1], sums.yc = at.yc[0] + at.yc[1];
            sums.y = valueSum;
            const int i = first + j;
            values[static_cast<std::size_t>(i)] += share(p, b0 + i * step, sums);
        }
    }
}

// The same sums from the non-uniform FFT: sin^2 and sin cos come from the sums at twice the angle.
void ProjectedObjective::fastOnGrid(int p, double b0, double step, std::vector<double>& values,
                                    NufftScratch& scratch) const {
    const Series& d = series(p);
    double valueSum = 0;
    for (std::size_t k = 0; k < d.t.size(); ++k) valueSum += d.w[k] * d.y[k];
    const int count = static_cast<int>(values.size());
    for (int first = 0; first < count; first += kFastBlock) {
        const int block = std::min(kFastBlock, count - first);
        const TrigonometricSums& block_sums = trigonometricSumsFast(d.t, d.y, d.w, b0 + first * step, step, block, scratch);
        for (int j = 0; j < block; ++j) {
            const auto at = static_cast<std::size_t>(j);
            NormalSums sums;
            sums.s = block_sums.weight[at].imag(), sums.c = block_sums.weight[at].real();
            sums.ss = 0.5 * (d.weightSum - block_sums.doubled[at].real());
            sums.sc = 0.5 * block_sums.doubled[at].imag();
            sums.cc = d.weightSum - sums.ss;
            sums.ys = block_sums.value[at].imag(), sums.yc = block_sums.value[at].real();
            sums.y = valueSum;
            const int i = first + j;
            values[static_cast<std::size_t>(i)] += share(p, b0 + i * step, sums);
        }
    }
}

LinearFit ProjectedObjective::fitProcess(int p, double b) const {
    const Series& d = series(p);
    const auto n = static_cast<Eigen::Index>(d.t.size());
    Design design(n, 3);
    Column y(n);
    double angleRounding = 0;
    for (Eigen::Index k = 0; k < n; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const double x = b * d.t[at];
        // Rows scaled by the root of their weight: least squares then minimises sum w r^2.
        const double root = std::sqrt(d.w[at]);
        design(k, 0) = root;
        design(k, 1) = root * std::sin(x);
        design(k, 2) = root * std::cos(x);
        y(k) = root * d.y[at];
        angleRounding = std::max(angleRounding, std::fabs(x) + std::fabs(b * d.rawTime[at]));
    }
    Eigen::ColPivHouseholderQR<Design> solver(design);
    // Where b * step is a multiple of pi on evenly spaced times, the sine (or cosine) of every point
    // is 0 but for the rounding of its angle: of b * t, and of the time itself and its centring,
    // a few units in the last place of b * t. Such a column is no regressor: fitted, it would take
    // an amplitude of 1e16 and explain noise. So a pivot within that rounding of nothing, against
    // the largest (the constant column's sqrt(n) or more), ends the columns used; the library's own
    // rank cut allows for the arithmetic only.
    // The times' own rounding moves each phase by up to b times it, and a far origin's times carry it.
    const double rounding = std::max({1e-9, kAngleRoundings * 0x1p-53 * angleRounding, 64 * std::fabs(b) * timeRounding_});
    solver.setThreshold(std::min(rounding, 0.5));
    Eigen::Vector3d beta = Eigen::Vector3d::Zero();
    const Eigen::Index rank = solver.rank();
    if (rank == solver.nonzeroPivots()) {
        beta = solver.solve(y);
    } else {
        Columns kept(n, rank);
        for (Eigen::Index j = 0; j < rank; ++j) kept.col(j) = design.col(solver.colsPermutation().indices()(j));
        const Eigen::VectorXd part = Eigen::ColPivHouseholderQR<Columns>(kept).solve(y);
        for (Eigen::Index j = 0; j < rank; ++j) beta(solver.colsPermutation().indices()(j)) = part(j);
    }
    return {beta(0), beta(1), beta(2), (y - design * beta).squaredNorm()};
}

void ProjectedObjective::parametersAt(int p, double b, double& m, double& amplitude, double& phase) const {
    const LinearFit f = fitProcess(p, b);
    // a*sin(x) + c*cos(x) = A*sin(x + C) with A = hypot(a, c), C = atan2(c, a); x = b t - b centre.
    m = f.m + series(p).valueCentre;
    amplitude = std::hypot(f.a, f.c);
    phase = phaseWithinTurn(std::atan2(f.c, f.a), b, series(p).timeCentre);
}

// The level is eliminated first: what remains is a 2 x 2 problem in the sine and cosine columns
// with their means taken off, solved in closed form. Where it is ill-conditioned (two points, a
// frequency near 0, equal times) the rank-revealing QR answers instead.
double ProjectedObjective::share(int p, double b, const NormalSums& sums) const {
    const Series& d = series(p);
    const double n = d.weightSum;
    const double ss = sums.ss - sums.s * sums.s / n;
    const double sc = sums.sc - sums.s * sums.c / n;
    const double cc = sums.cc - sums.c * sums.c / n;
    const double ys = sums.ys - sums.y * sums.s / n;
    const double yc = sums.yc - sums.y * sums.c / n;
    const double determinant = ss * cc - sc * sc;
    double residual = 0;
    const double least = kWellConditioned * n;
    if (ss > least && cc > least && determinant > least * std::max(ss, cc)) {
        const double explained = sums.y * sums.y / n + (cc * ys * ys - 2 * sc * ys * yc + ss * yc * yc) / determinant;
        residual = std::max(0.0, d.valueSquares - explained);
    } else {
        residual = fitProcess(p, b).residualSquares;
    }
    return measureOf(d, residual);
}

}  // namespace velmora
