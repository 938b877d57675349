#include "fit/refine.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "core/turns.h"
#include "fit/measures.h"
#include "fit/normalise.h"

namespace velmora {

namespace {

constexpr int kGridHalfWidth = 8;      // grid points each side of a start, a lobe wide
constexpr int kOtherRestarts = 2;      // further restarts refined besides the best one
constexpr int kMaxBrentSteps = 60;
constexpr double kPolishBelow = 1e-8;  // deviation below which the exact polish pays
constexpr double kGolden = 0.3819660112501051;

// 2 pi as the sum of two doubles: the phase is reduced by the true turn, not the program's shorter
// constant, which falls short by about 1.8e-10 per turn.
constexpr double kTurnHigh = 6.283185307179586;
constexpr double kTurnLow = 2.4492935982947064e-16;

// angle - b * centre, brought into [0, 2 pi) modulo the true turn. With times far from 0 the
// product is many turns; it is carried with its rounding error (the exact product is the sum of
// the two parts) and the whole turns are taken off before anything is rounded away, so the phase
// keeps every bit that the frequency and the time centre determine.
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
    const double turns = std::nearbyint(head / kTurnHigh);
    const double turnsHigh = turns * kTurnHigh;
    const double turnsHighError = std::fma(turns, kTurnHigh, -turnsHigh);
    double phase = (head - turnsHigh) + (tail - turnsHighError - turns * kTurnLow);
    if (phase < 0) phase += kTurnHigh;
    if (phase >= kTurnHigh) phase -= kTurnHigh;
    return phase;
}

struct LinearFit {
    double m = 0, a = 0, c = 0;  // m + a*sin(b (t - centre)) + c*cos(b (t - centre))
    double residualSquares = 0;
};

// Sums over one process's points of the products of 1, sin x, cos x and the centred value y.
struct NormalSums {
    double s = 0, c = 0, ss = 0, sc = 0, cc = 0, ys = 0, yc = 0, y = 0;

    void add(double sine, double cosine, double value) {
        s += sine, c += cosine, ss += sine * sine, sc += sine * cosine, cc += cosine * cosine;
        ys += value * sine, yc += value * cosine, y += value;
    }
};

// The general relative deviation of the best levels, amplitudes and phases at a given frequency.
// Each process is a least-squares problem in M + a*sin(b (t - centre)) + c*cos(b (t - centre));
// centring times and values keeps the columns as far apart as the data allow. The many
// evaluations of the frequency search go through the 3 x 3 normal equations; where those are
// ill-conditioned (two points, a frequency near 0 where the cosine column becomes nearly the
// constant one, equal times), and for the values that are kept, a rank-revealing QR of the design
// gives the minimum-norm answer instead of failing.
class ProjectedObjective {
public:
    explicit ProjectedObjective(const AnalysisState& s) : s_(s) {
        for (int p = 1; p <= s.ProcessCount; ++p) {
            const int n = s.PointCount(p);
            double values = 0, times = 0;
            for (int k = 1; k <= n; ++k) values += s.ObsValue(p, k), times += s.ObsTime(p, k);
            valueCentre_[p - 1] = values / n;
            timeCentre_[p - 1] = times / n;
            double squares = 0;
            for (int k = 1; k <= n; ++k) squares += centredValue(p, k) * centredValue(p, k);
            valueSquares_[p - 1] = squares;
        }
    }

    double operator()(double b) const {
        double sum = 0;
        for (int p = 1; p <= s_.ProcessCount; ++p) {
            NormalSums sums;
            for (int k = 1; k <= s_.PointCount(p); ++k) {
                const double x = b * centredTime(p, k);
                sums.add(std::sin(x), std::cos(x), centredValue(p, k));
            }
            sum += share(p, b, sums);
        }
        return sum / s_.ProcessCount;
    }

    // The same with explicit residuals: exact down to the last bits of a near-perfect fit, where
    // the shortcut through the normal sums only sees rounding noise. An error in the solution
    // enters the residuals only squared, so the normal equations still serve to solve.
    double precise(double b) const {
        std::array<double, kMaxPoints> sines{}, cosines{};
        double sum = 0;
        for (int p = 1; p <= s_.ProcessCount; ++p) {
            const int n = s_.PointCount(p);
            NormalSums sums;
            for (int k = 1; k <= n; ++k) {
                const double x = b * centredTime(p, k);
                sines[k - 1] = std::sin(x), cosines[k - 1] = std::cos(x);
                sums.add(sines[k - 1], cosines[k - 1], centredValue(p, k));
            }
            Eigen::Vector3d beta;
            double residual = 0;
            if (solveNormal(n, sums, beta)) {
                for (int k = 1; k <= n; ++k) {
                    const double r = centredValue(p, k) - beta(0) - beta(1) * sines[k - 1] - beta(2) * cosines[k - 1];
                    residual += r * r;
                }
            } else {
                residual = fitProcess(p, b).residualSquares;
            }
            sum += residual / n / s_.Dispersion(p);
        }
        return sum / s_.ProcessCount;
    }

    // The objective on the grid b0, b0 + step, ..., b0 + (count - 1) step. The sines and cosines
    // of neighbouring grid points follow by one rotation each, which is far cheaper than the
    // library's sine and accurate to a few units in the last place over such a grid.
    std::vector<double> onGrid(double b0, double step, int count) const {
        std::vector<double> values(static_cast<std::size_t>(count), 0.0);
        std::vector<NormalSums> sums(static_cast<std::size_t>(count));
        for (int p = 1; p <= s_.ProcessCount; ++p) {
            std::fill(sums.begin(), sums.end(), NormalSums{});
            for (int k = 1; k <= s_.PointCount(p); ++k) {
                const double t = centredTime(p, k);
                const double y = centredValue(p, k);
                double sine = std::sin(b0 * t), cosine = std::cos(b0 * t);
                const double turnSine = std::sin(step * t), turnCosine = std::cos(step * t);
                for (NormalSums& sum : sums) {
                    sum.add(sine, cosine, y);
                    const double next = sine * turnCosine + cosine * turnSine;
                    cosine = cosine * turnCosine - sine * turnSine;
                    sine = next;
                }
            }
            for (int i = 0; i < count; ++i) values[i] += share(p, b0 + i * step, sums[i]);
        }
        for (double& value : values) value /= s_.ProcessCount;
        return values;
    }

    LinearFit fitProcess(int p, double b) const {
        using Design = Eigen::Matrix<double, Eigen::Dynamic, 3, 0, kMaxPoints, 3>;
        using Column = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxPoints, 1>;
        const int n = s_.PointCount(p);
        Design design(n, 3);
        Column y(n);
        for (int k = 1; k <= n; ++k) {
            const double x = b * centredTime(p, k);
            design(k - 1, 0) = 1;
            design(k - 1, 1) = std::sin(x);
            design(k - 1, 2) = std::cos(x);
            y(k - 1) = centredValue(p, k);
        }
        const Eigen::ColPivHouseholderQR<Design> solver(design);
        const Eigen::Vector3d beta = solver.solve(y);
        return {beta(0), beta(1), beta(2), (y - design * beta).squaredNorm()};
    }

    // The fit of process p as F = M + A*sin(b t + C), from its least-squares solution at b.
    void parametersAt(int p, double b, double& m, double& amplitude, double& phase) const {
        const LinearFit f = fitProcess(p, b);
        // a*sin(x) + c*cos(x) = A*sin(x + C) with A = hypot(a, c), C = atan2(c, a); x = b t - b centre.
        m = f.m + valueCentre_[p - 1];
        amplitude = std::hypot(f.a, f.c);
        phase = phaseWithinTurn(std::atan2(f.c, f.a), b, timeCentre_[p - 1]);
    }

private:
    double centredTime(int p, int k) const { return s_.ObsTime(p, k) - timeCentre_[p - 1]; }
    double centredValue(int p, int k) const { return s_.ObsValue(p, k) - valueCentre_[p - 1]; }

    // The solution of the normal equations, or false where they are too ill-conditioned to trust.
    static bool solveNormal(int n, const NormalSums& sums, Eigen::Vector3d& beta) {
        Eigen::Matrix3d gram;
        gram << n, sums.s, sums.c, sums.s, sums.ss, sums.sc, sums.c, sums.sc, sums.cc;
        const Eigen::LDLT<Eigen::Matrix3d> ldlt(gram);
        const Eigen::Vector3d pivots = ldlt.vectorD().cwiseAbs();
        if (ldlt.info() != Eigen::Success || !(pivots.minCoeff() > 1e-9 * pivots.maxCoeff())) return false;
        beta = ldlt.solve(Eigen::Vector3d(sums.y, sums.ys, sums.yc));
        return true;
    }

    // Process p's part of the objective from its normal sums.
    double share(int p, double b, const NormalSums& sums) const {
        const int n = s_.PointCount(p);
        Eigen::Vector3d beta;
        const double residual = solveNormal(n, sums, beta)
            ? std::max(0.0, valueSquares_[p - 1] - beta.dot(Eigen::Vector3d(sums.y, sums.ys, sums.yc)))
            : fitProcess(p, b).residualSquares;
        return residual / n / s_.Dispersion(p);
    }

    const AnalysisState& s_;
    std::array<double, kMaxProcesses> valueCentre_{};
    std::array<double, kMaxProcesses> timeCentre_{};
    std::array<double, kMaxProcesses> valueSquares_{};
};

// Brent's minimisation (golden sections with parabolic steps) on [low, high], which should hold a
// single valley; bounded in steps, and never misled by a flat floor into leaving the interval.
template <typename Objective>
double brentMinimum(const Objective& g, double low, double high, double relativeTolerance) {
    double x = low + kGolden * (high - low), w = x, v = x;
    double fx = g(x), fw = fx, fv = fx;
    double d = 0, e = 0;
    for (int i = 0; i < kMaxBrentSteps; ++i) {
        const double middle = 0.5 * (low + high);
        const double tol = relativeTolerance * std::fabs(x) + 1e-16;
        if (std::fabs(x - middle) <= 2 * tol - 0.5 * (high - low)) break;
        bool golden = true;
        if (std::fabs(e) > tol) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0) p = -p;
            q = std::fabs(q);
            if (std::fabs(p) < std::fabs(0.5 * q * e) && p > q * (low - x) && p < q * (high - x)) {
                e = d;
                d = p / q;
                const double u = x + d;
                if (u - low < 2 * tol || high - u < 2 * tol) d = x < middle ? tol : -tol;
                golden = false;
            }
        }
        if (golden) {
            e = (x >= middle ? low : high) - x;
            d = kGolden * e;
        }
        const double u = std::fabs(d) >= tol ? x + d : x + (d > 0 ? tol : -tol);
        const double fu = g(u);
        if (fu <= fx) {
            (u >= x ? low : high) = x;
            v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
        } else {
            (u < x ? low : high) = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw, w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    return x;
}

// The frequency of least projected deviation on a grid of 2 * halfWidth + 1 points, `step` apart,
// around `start`, polished within the two grid cells around the best point. The objective is even
// in the frequency, so the grid never reaches below 0; when its best point lies on its upper or
// lower edge the valley goes on beyond it, and the grid follows it there a few times.
double refinedFrequency(const ProjectedObjective& g, double start, double step, int halfWidth) {
    constexpr int kMaxMoves = 4;
    const int count = 2 * halfWidth + 1;
    double first = std::max(0.0, start - halfWidth * step);
    std::vector<double> values = g.onGrid(first, step, count);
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
        values = g.onGrid(first, step, count);
    }
    const double low = first + std::max(best - 1, 0) * step;
    const double high = first + std::min(best + 1, count - 1) * step;
    // The normal equations only place the floor to their noise; the exact polish does the rest.
    const double b = brentMinimum(g, low, high, 1e-7);
    return g(b) < values[best] ? b : first + best * step;
}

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

// The frequencies to refine from: the best restart's (the Fit values), then the lowest-deviation
// restarts whose frequencies lie at least half a lobe from every one already taken. The objective
// depends on the frequency's magnitude only, so the search's sign does not matter.
std::vector<double> startingFrequencies(double best, std::span<const RestartEnd> restarts, double lobe) {
    std::vector<const RestartEnd*> order;
    for (const RestartEnd& r : restarts) {
        if (std::isfinite(r.B) && std::isfinite(r.deviation)) order.push_back(&r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const RestartEnd* a, const RestartEnd* b) { return a->deviation < b->deviation; });
    std::vector<double> starts{std::fabs(best)};
    for (const RestartEnd* r : order) {
        if (static_cast<int>(starts.size()) > kOtherRestarts) break;
        const double b = std::fabs(r->B);
        const bool distinct = std::all_of(starts.begin(), starts.end(),
                                          [&](double taken) { return std::fabs(taken - b) >= lobe / 2; });
        if (distinct) starts.push_back(b);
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

// The lowest refined fit, when one is lower than the normalised Fit values of s.
std::optional<AnalysisState> lowestRefined(const AnalysisState& s, std::span<const RestartEnd> restarts) {
    const double current = s.FitDeviation;
    const double span = timeSpan(s);
    if (!std::isfinite(s.FitB) || !std::isfinite(current) || !(span > 0) || !std::isfinite(span)) {
        return std::nullopt;
    }

    const ProjectedObjective g(s);
    const double lobe = kFullTurn / span;  // the distance between neighbouring valleys, roughly
    const std::vector<double> starts = startingFrequencies(s.FitB, restarts, lobe);

    // A lobe each side of every start: the search may stop short of its valley's floor by more than
    // the valley is wide. The starts are independent and only read the data, so the other starts
    // run beside the best one.
    std::vector<double> found(starts.size());
    const auto refineStart = [&](std::size_t i) {
        found[i] = refinedFrequency(g, starts[i], lobe / kGridHalfWidth, kGridHalfWidth);
    };
    {
        std::vector<std::jthread> others;
        if (std::thread::hardware_concurrency() > 1) {
            for (std::size_t i = 1; i < starts.size(); ++i) others.emplace_back(refineStart, i);
        } else {
            for (std::size_t i = 1; i < starts.size(); ++i) refineStart(i);
        }
        refineStart(0);
    }

    AnalysisState best = s;
    for (const double b : found) {
        AnalysisState trial = fittedAt(s, g, b);
        if (trial.FitDeviation < best.FitDeviation) best = trial;
    }
    if (!(best.FitDeviation < current)) return std::nullopt;

    // A near-perfect fit gets a last polish on the exact objective, close around the floor found:
    // there the normal sums' rounding noise is far above the floor. Elsewhere it would change nothing.
    if (best.FitDeviation < kPolishBelow) {
        const double reach = lobe / 1024;
        const auto precise = [&g](double b) { return g.precise(b); };
        const double polished =
            brentMinimum(precise, std::max(0.0, best.FitB - reach), best.FitB + reach, 1e-14);
        AnalysisState trial = fittedAt(s, g, polished);
        if (trial.FitDeviation < best.FitDeviation) best = trial;
    }
    return best;
}

}  // namespace

bool refineFit(AnalysisState& s, std::span<const RestartEnd> restarts) {
    // Both candidates are judged in the form they are shown in: the normalisation's turn constant
    // is not exactly 2 pi, so it moves the measure of a phase that it steps.
    normaliseFit(s);
    s.FitDeviation = s.BestDeviation = GeneralOtnOtkl(s);
    const std::optional<AnalysisState> best = lowestRefined(s, restarts);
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
