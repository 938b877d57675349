#include "fit/projected.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "core/turns.h"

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

using Design = Eigen::Matrix<double, Eigen::Dynamic, 3, 0, kMaxPoints, 3>;
using Column = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxPoints, 1>;
using Columns = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxPoints, 3>;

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

    void add(double sine, double cosine, double value) {
        s += sine, c += cosine, ss += sine * sine, sc += sine * cosine, cc += cosine * cosine;
        ys += value * sine, yc += value * cosine, y += value;
    }
};

namespace {

// The solution of the normal equations, or false where they are too ill-conditioned to trust (two
// points, a frequency near 0 where the cosine column becomes nearly the constant one, equal
// times); a rank-revealing QR of the design then gives the minimum-norm answer instead.
template <typename Sums>
bool solveNormal(int n, const Sums& sums, Eigen::Vector3d& beta) {
    Eigen::Matrix3d gram;
    gram << n, sums.s, sums.c, sums.s, sums.ss, sums.sc, sums.c, sums.sc, sums.cc;
    const Eigen::LDLT<Eigen::Matrix3d> ldlt(gram);
    const Eigen::Vector3d pivots = ldlt.vectorD().cwiseAbs();
    if (ldlt.info() != Eigen::Success || !(pivots.minCoeff() > 1e-9 * pivots.maxCoeff())) return false;
    beta = ldlt.solve(Eigen::Vector3d(sums.y, sums.ys, sums.yc));
    return true;
}

}  // namespace

ProjectedObjective::ProjectedObjective(const AnalysisState& s) : s_(s) {
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = s.PointCount(p);
        double values = 0, times = 0;
        for (int k = 1; k <= n; ++k) values += s.ObsValue(p, k), times += s.ObsTime(p, k);
        valueCentre_[p - 1] = values / n;
        timeCentre_[p - 1] = times / n;
        double squares = 0;
        for (int k = 1; k <= n; ++k) squares += centredValue(p, k) * centredValue(p, k);
        valueSquares_[p - 1] = squares;
        for (int k = 1; k <= n; ++k) timeRounding_ = std::max(timeRounding_, std::fabs(s.ObsTime(p, k)) * 0x1p-52);
    }
}

double ProjectedObjective::operator()(double b) const {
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

// An error in the solution enters the residuals only squared, so the normal equations still
// serve to solve where they are well conditioned.
ValueAndSlope ProjectedObjective::processPrecise(int p, double b) const {
    const int n = s_.PointCount(p);
    std::array<double, kMaxPoints> sines{}, cosines{};
    NormalSums sums;
    for (int k = 1; k <= n; ++k) {
        const double x = b * centredTime(p, k);
        sines[k - 1] = std::sin(x), cosines[k - 1] = std::cos(x);
        sums.add(sines[k - 1], cosines[k - 1], centredValue(p, k));
    }
    Eigen::Vector3d beta;
    if (!solveNormal(n, sums, beta)) {
        const LinearFit f = fitProcess(p, b);
        beta = Eigen::Vector3d(f.m, f.a, f.c);
    }
    // d/db of the residual y - m - a sin(b t) - c cos(b t) is -t (a cos(b t) - c sin(b t)).
    double squares = 0, slope = 0;
    for (int k = 1; k <= n; ++k) {
        const double r = centredValue(p, k) - beta(0) - beta(1) * sines[k - 1] - beta(2) * cosines[k - 1];
        squares += r * r;
        slope -= 2 * r * centredTime(p, k) * (beta(1) * cosines[k - 1] - beta(2) * sines[k - 1]);
    }
    const double scale = 1.0 / n / s_.Dispersion(p);
    return {squares * scale, slope * scale};
}

double ProjectedObjective::precise(double b) const { return preciseWithSlope(b).value; }

ValueAndSlope ProjectedObjective::preciseWithSlope(double b) const {
    ValueAndSlope sum;
    for (int p = 1; p <= s_.ProcessCount; ++p) {
        const ValueAndSlope share = processPrecise(p, b);
        sum.value += share.value;
        sum.slope += share.slope;
    }
    sum.value /= s_.ProcessCount;
    sum.slope /= s_.ProcessCount;
    return sum;
}

// The sines and cosines of neighbouring grid points follow by one rotation each, far cheaper than
// the library's sine; they are taken afresh every few hundred points so that errors cannot gather.
// A process's points are held in small arrays and the grid runs outside, so that the rotations
// run over contiguous values.
std::vector<double> ProjectedObjective::onGrid(double b0, double step, int count) const {
    std::vector<double> values(static_cast<std::size_t>(count), 0.0);
    std::array<double, kMaxPoints> t{}, y{}, sine{}, cosine{}, turnSine{}, turnCosine{};
    for (int p = 1; p <= s_.ProcessCount; ++p) {
        const int n = s_.PointCount(p);
        double valueSum = 0;
        for (int k = 0; k < n; ++k) {
            t[k] = centredTime(p, k + 1), y[k] = centredValue(p, k + 1);
            valueSum += y[k];
            turnSine[k] = std::sin(step * t[k]), turnCosine[k] = std::cos(step * t[k]);
        }
        for (int i = 0; i < count; ++i) {
            if (i % kRotationsPerAnchor == 0) {
                const double b = b0 + i * step;
                for (int k = 0; k < n; ++k) sine[k] = std::sin(b * t[k]), cosine[k] = std::cos(b * t[k]);
            }
            NormalSums sums;
            for (int k = 0; k < n; ++k) {
                sums.s += sine[k], sums.c += cosine[k];
                sums.ss += sine[k] * sine[k], sums.sc += sine[k] * cosine[k];
                sums.ys += y[k] * sine[k], sums.yc += y[k] * cosine[k];
            }
            // sin^2 + cos^2 = 1 saves a sum.
            sums.cc = n - sums.ss;
            sums.y = valueSum;
            for (int k = 0; k < n; ++k) {
                const double next = sine[k] * turnCosine[k] + cosine[k] * turnSine[k];
                cosine[k] = cosine[k] * turnCosine[k] - sine[k] * turnSine[k];
                sine[k] = next;
            }
            values[i] += share(p, b0 + i * step, sums);
        }
    }
    for (double& value : values) value /= s_.ProcessCount;
    return values;
}

LinearFit ProjectedObjective::fitProcess(int p, double b) const {
    const int n = s_.PointCount(p);
    Design design(n, 3);
    Column y(n);
    double angleRounding = 0;
    for (int k = 1; k <= n; ++k) {
        const double x = b * centredTime(p, k);
        design(k - 1, 0) = 1;
        design(k - 1, 1) = std::sin(x);
        design(k - 1, 2) = std::cos(x);
        y(k - 1) = centredValue(p, k);
        angleRounding = std::max(angleRounding, std::fabs(x) + std::fabs(b * s_.ObsTime(p, k)));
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
    m = f.m + valueCentre_[p - 1];
    amplitude = std::hypot(f.a, f.c);
    phase = phaseWithinTurn(std::atan2(f.c, f.a), b, timeCentre_[p - 1]);
}

// The level is eliminated first: what remains is a 2 x 2 problem in the sine and cosine columns
// with their means taken off, solved in closed form. Where it is ill-conditioned (two points, a
// frequency near 0, equal times) the rank-revealing QR answers instead.
double ProjectedObjective::share(int p, double b, const NormalSums& sums) const {
    const int n = s_.PointCount(p);
    const double ss = sums.ss - sums.s * sums.s / n;
    const double sc = sums.sc - sums.s * sums.c / n;
    const double cc = sums.cc - sums.c * sums.c / n;
    const double ys = sums.ys - sums.y * sums.s / n;
    const double yc = sums.yc - sums.y * sums.c / n;
    const double determinant = ss * cc - sc * sc;
    double residual = 0;
    if (ss > 1e-9 * n && cc > 1e-9 * n && determinant > 1e-9 * n * std::max(ss, cc)) {
        const double explained = sums.y * sums.y / n + (cc * ys * ys - 2 * sc * ys * yc + ss * yc * yc) / determinant;
        residual = std::max(0.0, valueSquares_[p - 1] - explained);
    } else {
        residual = fitProcess(p, b).residualSquares;
    }
    return residual / n / s_.Dispersion(p);
}

}  // namespace velmora
