#include "fit/fast_deviation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fit/periodogram.h"
#include "fit/projected.h"

// Error bounds. u is the unit roundoff 2^-53. Every bound below is a first-order bound with a spare
// factor of at least 1.05 for the second-order terms; the search widens the final margin by a
// further factor of 4. Decisions that fall inside the margin are settled with the literal
// arithmetic, so a wide margin costs time, never a bit.

namespace velmora::fast {

namespace {

constexpr double u = 0x1p-53;
constexpr double kSafety = 4;
constexpr double kSeriesTail = 1e-18;

// Data beyond these make the sums' error bounds meaningless; such data are scored literally.
constexpr double kLargestTime = 1e6;
constexpr double kLargestValue = 1e100;

// Horner evaluation of the two series of a pair (coefficients already carry the derivatives' signs),
// even and odd terms as separate chains in x^2 so that they run side by side.
void taylor(const std::array<double, kMaxOrder + 1>& sinCoefficients,
            const std::array<double, kMaxOrder + 1>& cosCoefficients, int order, double x,
            double& sinSum, double& cosSum) {
    const double x2 = x * x;
    double sinEven = 0, cosEven = 0, sinOdd = 0, cosOdd = 0;
    for (int j = order - (order & 1); j >= 0; j -= 2) {
        sinEven = sinEven * x2 + sinCoefficients[j];
        cosEven = cosEven * x2 + cosCoefficients[j];
    }
    for (int j = order - 1 + (order & 1); j >= 1; j -= 2) {
        sinOdd = sinOdd * x2 + sinCoefficients[j];
        cosOdd = cosOdd * x2 + cosCoefficients[j];
    }
    sinSum = sinEven + x * sinOdd;
    cosSum = cosEven + x * cosOdd;
}

// For each order, the largest reach r for which the series' left-out tail, at most
// r^(order+1)/(order+1)! / (1 - r/(order+2)), stays below kSeriesTail (found by bisection).
std::array<double, kMaxOrder + 1> reachOfEachOrder() {
    std::array<double, kMaxOrder + 1> reach{};
    for (int order = 0; order <= kMaxOrder; ++order) {
        const auto tail = [order](double r) {
            double term = 1;
            for (int i = 1; i <= order + 1; ++i) term *= r / i;
            return term / (1 - r / (order + 2));
        };
        double low = 0, high = 1;  // tail(1) is far above the limit for low orders, below it at high
        if (tail(high) <= kSeriesTail) high = 2 * kReach;
        for (int i = 0; i < 200; ++i) {
            const double mid = (low + high) / 2;
            (tail(mid) <= kSeriesTail ? low : high) = mid;
        }
        reach[order] = low;
    }
    return reach;
}

}  // namespace

Centring centringOf(const AnalysisState& s) {
    Centring centring;
    double tMin = s.ObsTime(1, 1), tMax = s.ObsTime(1, 1);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        double sum = 0;
        for (int k = 1; k <= s.PointCount(p); ++k) {
            sum += s.ObsValue(p, k);
            tMin = std::min(tMin, s.ObsTime(p, k));
            tMax = std::max(tMax, s.ObsTime(p, k));
        }
        centring.value[p - 1] = sum / s.PointCount(p);
    }
    // Halved before adding, so that the widest finite range does not overflow.
    centring.time = tMin / 2 + tMax / 2;
    for (double& value : centring.value) {
        if (!std::isfinite(value)) value = 0;
    }
    if (!std::isfinite(centring.time)) centring.time = 0;
    // Only coarse units (a median step of 8 or more, such as seconds) are scaled: their times leave the
    // fast scoring and the frequency draws' range; finer units are left as the search sees them.
    const double limit = defaultMaxFrequency(s);
    if (limit > 0 && std::isfinite(limit)) {
        const int exponent = static_cast<int>(std::lround(std::log2(std::numbers::pi / limit)));
        if (exponent >= 3) centring.timeExponent = exponent;
    }
    return centring;
}

double uncentredFrequency(const Centring& centring, double b) { return std::ldexp(b, -centring.timeExponent); }

void uncentre(const Centring& centring, int p, double b, double& m, double& c) {
    m = m + centring.value[p - 1];
    if (centring.time != 0) c = phaseWithinTurn(c, b, centring.time);
}

std::unique_ptr<Problem> problemOf(const AnalysisState& s, const Centring& centring) {
    auto owned = std::make_unique_for_overwrite<Problem>();
    Problem& problem = *owned;
    problem.processCount = s.ProcessCount;
    // One centre of the times for all processes, so that a frequency trial turns every process by
    // the same angle B*tbar (one sine and cosine per trial).
    const auto shifted = [&](int p, int k) { return std::ldexp(s.ObsTime(p, k) - centring.time, -centring.timeExponent); };
    double tMin = shifted(1, 1), tMax = tMin;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            tMin = std::min(tMin, shifted(p, k));
            tMax = std::max(tMax, shifted(p, k));
        }
    }
    for (int p = 1; p <= s.ProcessCount; ++p) {
        ProcessData& d = problem.process[p - 1];
        d.n = s.PointCount(p);
        d.dispersion = s.Dispersion(p);
        double sum = 0;
        for (int k = 1; k <= d.n; ++k) {
            d.t[k - 1] = shifted(p, k);
            d.y[k - 1] = s.ObsValue(p, k) - centring.value[p - 1];
            sum = sum + d.y[k - 1];
            d.maxAbsT = std::max(d.maxAbsT, std::fabs(d.t[k - 1]));
            d.maxAbsY = std::max(d.maxAbsY, std::fabs(d.y[k - 1]));
            if (!std::isfinite(d.t[k - 1]) || !std::isfinite(d.y[k - 1])) problem.exactOnly = true;
        }
        d.mean = sum / d.n;
        sum = 0;
        for (int k = 1; k <= d.n; ++k) sum = sum + std::fabs(d.mean - d.y[k - 1]);
        d.meanAbsoluteDeviation = sum / d.n;

        if (!(d.maxAbsT <= kLargestTime) || !(d.maxAbsY <= kLargestValue) ||
            !std::isfinite(d.mean) || !std::isfinite(d.dispersion)) {
            problem.exactOnly = true;
            continue;
        }
        d.tbar = (tMin + tMax) / 2;
        for (int k = 0; k < d.n; ++k) {
            d.z[k] = d.y[k] - d.mean;
            d.sumZ += d.z[k];
            d.sumAbsZ += std::fabs(d.z[k]);
            d.sumZZ += d.z[k] * d.z[k];
            const double tau = d.t[k] - d.tbar;
            d.reachT = std::max(d.reachT, std::fabs(tau));
            double power = 1;
            for (int j = 0; j <= kMaxOrder; ++j) {
                if (j > 0) power = power * tau / j;
                d.powers[j][k] = power;
            }
        }
        d.reachT *= 1 + 4 * u;
        d.errorSumZ = 1.05 * d.n * u * d.sumAbsZ;
        d.inverseScale = 1 / (d.n * d.dispersion);
        d.rootN = std::sqrt(d.n);
        d.rootSumZZ = std::sqrt(d.sumZZ);
        d.rootScale = d.rootN * d.rootSumZZ > 0 ? d.rootN * d.rootSumZZ : 1;
        d.nOverRootScale = d.n / d.rootScale;
        d.levelAndValues = 2 * std::fabs(d.mean) + d.maxAbsY;
        d.roundingRoot = 1 + (d.n + 6) * u;
        d.roundingSpread = 1 + 1.01 * d.n * u;
        d.roundingSum = 2.02 * d.n * u;
        d.errorSumZZ = 1.05 * (d.n + 1) * u * d.sumZZ;
    }
    return owned;
}

double exactProcess(const ProcessData& d, double m, double a, double b, double c) {
    double sum = 0;
    for (int k = 0; k < d.n; ++k) {
        const double f = m + a * std::sin(b * d.t[k] + c);
        const double residual = f - d.y[k];
        sum = sum + residual * residual;
    }
    sum = sum / d.n;
    return sum / d.dispersion;
}

void ProcessSums::rebase(const ProcessData& d, double b, double c) {
    for (int k = 0; k < d.n; ++k) {
        const double theta = b * d.t[k] + c;
        const double sine = std::sin(theta);
        const double cosine = std::cos(theta);
        values_[k] = {sine, cosine, d.z[k] * sine, d.z[k] * cosine, 2 * sine * cosine,
                      (cosine - sine) * (cosine + sine)};
    }
    b0_ = b;
    c0_ = c;
    // The computed angle is within u*alpha0 of the true b*t + c; each value above is then within
    // u*(6.1 + 4.1*alpha0) of its true value (times |z| for the weighted ones).
    alpha0_ = 2.01 * (std::fabs(b) * d.maxAbsT + std::fabs(c));
    order_ = -1;
    series_[0].valid = series_[1].valid = false;
    rotated_[0].valid = rotated_[1].valid = false;
    phase_.valid = false;
    valid_ = true;
}

void ProcessSums::ensureOrder(const ProcessData& d, int order) {
    // The moments of two orders at a time over the three pairs of values: twelve independent sums,
    // each a pair of doubles that the compiler keeps in one vector register.
    using Pair = double __attribute__((vector_size(16)));
    for (int j = order_ + 1; j <= order; j += 2) {
        const int second = std::min(j + 1, kMaxOrder);
        const double* power0 = d.powers[j].data();
        const double* power1 = d.powers[second].data();
        Pair a0 = {}, a1 = {}, a2 = {}, b0 = {}, b1 = {}, b2 = {};
        for (int k = 0; k < d.n; ++k) {
            const Pair w0 = {power0[k], power0[k]}, w1 = {power1[k], power1[k]};
            const double* v = values_[k].data();
            const Pair v0 = {v[0], v[1]}, v1 = {v[2], v[3]}, v2 = {v[4], v[5]};
            a0 += w0 * v0, a1 += w0 * v1, a2 += w0 * v2;
            b0 += w1 * v0, b1 += w1 * v1, b2 += w1 * v2;
        }
        storeCoefficients(j, 0, a0[0], a0[1]);
        storeCoefficients(j, 1, a1[0], a1[1]);
        storeCoefficients(j, 2, a2[0], a2[1]);
        storeCoefficients(second, 0, b0[0], b0[1]);
        storeCoefficients(second, 1, b1[0], b1[1]);
        storeCoefficients(second, 2, b2[0], b2[1]);
        order_ = second;
    }
}

void ProcessSums::storeCoefficients(int j, int pair, double sine, double cosine) {
    // Term j of the series of sin(angle + x*tau) is x^j times the moment of the j-th derivative, and
    // the derivatives of sin cycle sin, cos, -sin, -cos (those of cos: cos, -sin, -cos, sin).
    double& sinCoefficient = coefficients_[2 * pair][j];
    double& cosCoefficient = coefficients_[2 * pair + 1][j];
    switch (j & 3) {
    case 0: sinCoefficient = sine; cosCoefficient = cosine; break;
    case 1: sinCoefficient = cosine; cosCoefficient = -sine; break;
    case 2: sinCoefficient = -sine; cosCoefficient = -cosine; break;
    default: sinCoefficient = -cosine; cosCoefficient = sine; break;
    }
}

const ProcessSums::Series& ProcessSums::seriesAt(const ProcessData& d, double b) {
    for (const Series& series : series_) {
        if (series.valid && series.b == b) return series;
    }
    Series& series = series_[nextSeries_];
    nextSeries_ = 1 - nextSeries_;

    const double x = b - b0_;
    const double reach = 2 * std::fabs(x) * d.reachT;  // the double-angle sums see twice the shift
    static const std::array<double, kMaxOrder + 1> reachOfOrder = reachOfEachOrder();
    int order = 0;
    while (order < kMaxOrder && reach > reachOfOrder[order]) ++order;
    ensureOrder(d, order);

    taylor(coefficients_[0], coefficients_[1], order, x, series.s, series.c);
    taylor(coefficients_[2], coefficients_[3], order, x, series.zs, series.zc);
    taylor(coefficients_[4], coefficients_[5], order, 2 * x, series.s2, series.c2);
    // Relative to each pair's weight: the values' errors carried through the moments, the powers'
    // and the moments' rounding, Horner's rounding, the left-out tail, and the rounding of the shift
    // x itself (each angle moves by at most u*reach).
    // exp(reach) <= 1 + reach + reach^2 + reach^3 for reach <= 2 * kReach.
    const double growth = 1 + reach * (1 + reach * (1 + reach));
    series.eps = u * growth * (d.n + 4 * order + 16 + 4.1 * alpha0_) * 1.1 + kSeriesTail + 2 * u * reach;
    series.b = b;
    series.valid = true;
    return series;
}

void FrequencyTurn::at(double frequency, double tbar) {
    if (valid && frequency == b) return;
    b = frequency;
    const double angle = frequency * tbar;
    cos = std::cos(angle);
    sin = std::sin(angle);
    size = std::fabs(angle);
    valid = true;
}

bool ProcessSums::sumsAt(const ProcessData& d, double b, double c, FrequencyTurn& turn, Sums& out) {
    if (!reaches(d, b)) return false;
    for (const Rotated& rotated : rotated_) {
        if (rotated.valid && rotated.b == b && rotated.c == c) {
            out = rotated.sums;
            return true;
        }
    }
    const Series& series = seriesAt(d, b);
    // The angle (c - c0) + (b - b0)*tbar, as the turn (c - c0 - b0*tbar) of this process's phase and
    // base plus the turn b*tbar shared by all processes.
    if (!phase_.valid || phase_.c != c) {
        const double angle = (c - c0_) - b0_ * d.tbar;
        phase_ = {c, true, std::cos(angle), std::sin(angle),
                  std::fabs(c) + std::fabs(c0_) + 2 * std::fabs(b0_ * d.tbar)};
    }
    turn.at(b, d.tbar);
    const double cos1 = phase_.cos * turn.cos - phase_.sin * turn.sin;
    const double sin1 = phase_.sin * turn.cos + phase_.cos * turn.sin;
    // The double angle from the single one: a few roundings more than the library's own.
    const double cos2 = (cos1 - sin1) * (cos1 + sin1), sin2 = 2 * sin1 * cos1;
    out.s = cos1 * series.s + sin1 * series.c;
    out.c = cos1 * series.c - sin1 * series.s;
    out.zs = cos1 * series.zs + sin1 * series.zc;
    out.zc = cos1 * series.zc - sin1 * series.zs;
    out.s2 = cos2 * series.s2 + sin2 * series.c2;
    out.c2 = cos2 * series.c2 - sin2 * series.s2;
    // A rotation adds both inputs' errors, its angle's error twice over (four times for the double
    // angle) and a few roundings; the angle is rounded in its parts and in their sum.
    const double angleError = 3.1 * u * (phase_.size + 2 * turn.size) + 8 * u;
    out.eps = 2 * series.eps + 4 * angleError + 16 * u;
    Rotated& kept = rotated_[nextRotated_];
    nextRotated_ = 1 - nextRotated_;
    kept = {b, c, true, out};
    return true;
}

Estimate estimateProcess(const ProcessData& d, const Sums& sums, double m, double a, double b, double c) {
    const double n = d.n;
    const double mc = m - d.mean;
    const double sumSS = (n - sums.c2) / 2;
    const double t1 = n * mc * mc;
    const double t2 = a * a * sumSS;
    const double t3 = d.sumZZ;
    const double t4 = 2 * mc * a * sums.s;
    const double t5 = -2 * mc * d.sumZ;
    const double t6 = -2 * a * sums.zs;
    const double sumSquares = t1 + t2 + t3 + t4 + t5 + t6;
    const double value = sumSquares * d.inverseScale;

    const double absA = std::fabs(a), absMc = std::fabs(mc);
    // The sums' errors, the rounding of the terms and their sum, and the data sums' own rounding.
    const double errorSums = sums.eps * (a * a * n / 2 + 2 * absMc * absA * n + 2 * absA * d.sumAbsZ) +
                             2 * absMc * d.errorSumZ + d.errorSumZZ +
                             8 * u * (std::fabs(t1) + std::fabs(t2) + t3 + std::fabs(t4) + std::fabs(t5) + std::fabs(t6));
    // Residual vectors: the centred level and values are rounded (eta), and the literal
    // arithmetic's per-point residual is off by at most delta from the exact one (the argument's
    // rounding, the sine's last place, the products and sums).
    const double eta = 1.5 * u * (d.rootN * absMc + d.rootSumZZ);
    const double delta = d.rootN * 1.1 * u *
                         (2 * absMc + d.levelAndValues + absA * (4 + 2.01 * (std::fabs(b) * d.maxAbsT + std::fabs(c))));
    // With norm the largest residual vector length, norm <= sqrt(S + errorSums) + eta + delta, so
    // norm^2 <= normSquared below, and 2 e norm <= e (norm^2 / K + K) for any K > 0: no square root.
    const double perturbation = eta + delta;
    const double normSquared = 2 * (std::max(sumSquares, 0.0) + errorSums) + 2 * perturbation * perturbation;
    const double k = d.rootSumZZ > 0 ? d.rootSumZZ : 1;
    const double error = errorSums + perturbation * (normSquared / k + k) + (n + 2) * 1.05 * u * normSquared;
    // The literal divisions round twice, the scaling here three times.
    const double margin = kSafety * (error * d.inverseScale + 6 * u * std::fabs(value));
    return {value, margin, false};
}

}  // namespace velmora::fast
