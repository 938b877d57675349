#include "fit/student.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <limits>
#include <numbers>
#include <optional>

namespace velmora {

namespace {

constexpr double kTiny = 1e-300;

// One step of the modified Lentz method: the fraction's next term with numerator `numerator`.
void lentzStep(double numerator, double& c, double& d, double& result) {
    d = 1 + numerator * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + numerator / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    result *= d * c;
}

// Continued fraction of the incomplete beta function, for x < (a + 1) / (a + b + 2), where it
// converges quickly.
double betaFraction(double a, double b, double x) {
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double result = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        lentzStep(m * (b - m) * x / ((a + m2 - 1) * (a + m2)), c, d, result);
        lentzStep(-(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1)), c, d, result);
        if (std::fabs(d * c - 1) < 1e-16) break;
    }
    return result;
}

// Student's distribution of `degrees` degrees of freedom, its log-gamma terms (which do not depend
// on t) taken once for the score of tails a quantile asks for: the same operations in the same
// order as taking them at every t, so the same bits.
class Student {
public:
    explicit Student(double degrees)
        : degrees_(degrees), half_(degrees / 2),
          betaTerms_(std::lgamma(half_ + 0.5) - std::lgamma(half_) - std::lgamma(0.5)),
          densityTerms_(std::lgamma(half_ + 0.5) - std::lgamma(half_) - 0.5 * std::log(degrees * std::numbers::pi)) {}

    // P(T > t) for t >= 0: half the regularised incomplete beta function I_x(degrees / 2, 1 / 2).
    [[nodiscard]] double upperTail(double t) const {
        const double a = half_, b = 0.5, x = degrees_ / (degrees_ + t * t);
        if (x <= 0) return 0;
        if (x >= 1) return 0.5;
        const double front = std::exp(betaTerms_ + a * std::log(x) + b * std::log1p(-x));
        if (x < (a + 1) / (a + b + 2)) return 0.5 * (front * betaFraction(a, b, x) / a);
        return 0.5 * (1 - front * betaFraction(b, a, 1 - x) / b);
    }

    // The density at t.
    [[nodiscard]] double density(double t) const {
        return std::exp(densityTerms_ - (half_ + 0.5) * std::log1p(t * t / degrees_));
    }

private:
    double degrees_, half_, betaTerms_, densityTerms_;
};

// Where the bisection below may skip a step: its middles farther than this share of the quantile
// from `estimate` fall on a side the tail tells for certain.
struct Certain {
    double estimate = 0;
    double margin = 0;  // relative
};

// The quantile with tail `tail` in [low, high] (the tail above `tail` at low, not at high) by
// Newton's steps on the tail's logarithm, kept inside the bracket, and the margin beyond which a
// middle's side is certain: the tail moves there by far more than its rounding (lgamma's, a few
// units in the last place of values as large as they are) and than the estimate's own miss.
// Nothing where that is not so.
std::optional<Certain> certainBeyond(const Student& student, double tail, double degrees, double low, double high) {
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    if (!std::isfinite(degrees) || !(degrees >= 0.5) || !(degrees <= 1e6)) return std::nullopt;
    const double half = degrees / 2;
    const double rounding = 1e-13 + 16 * kEpsilon * (std::fabs(std::lgamma(half + 0.5)) + std::fabs(std::lgamma(half)));
    double t = low + (high - low) / 2;
    double at = student.upperTail(t);
    for (int i = 0; i < 8 && !(std::fabs(at - tail) <= rounding * tail); ++i) {
        (at > tail ? low : high) = t;
        const double newton = t + std::log(at / tail) * at / student.density(t);
        t = newton > low && newton < high ? newton : low + (high - low) / 2;
        at = student.upperTail(t);
    }
    const double miss = std::fabs(at - tail) / tail;
    // The tail's relative change per relative change of t.
    const double elasticity = t * student.density(t) / tail;
    if (!(elasticity > 0)) return std::nullopt;
    const double margin = 16 * (rounding + miss) / elasticity;
    if (!(margin < 1e-3)) return std::nullopt;
    return Certain{t, margin};
}

}  // namespace

double studentQuantile(double probability, double degrees) {
    if (!(probability > 0 && probability < 1) || !(degrees > 0)) return std::numeric_limits<double>::quiet_NaN();
    if (probability == 0.5) return 0;
    const double tail = probability < 0.5 ? probability : 1 - probability;
    const Student student(degrees);
    const auto tailAbove = [&](double t) {
        return std::isinf(degrees) ? 0.5 * std::erfc(t / std::sqrt(2.0)) : student.upperTail(t);
    };
    // Bracket the quantile by doubling, then halve the bracket to the last bits: the tail is
    // monotone, so this cannot fail where a Newton step on a heavy tail might.
    double low = 0, high = 1;
    while (tailAbove(high) > tail && high < 1e300) {
        low = high;
        high *= 2;
    }
    // The steps whose side is certain are taken without the tail: the same bisection, the same bits.
    const std::optional<Certain> certain = std::isinf(degrees) ? std::nullopt : certainBeyond(student, tail, degrees, low, high);
    for (int i = 0; i < 2000 && high - low > 4 * std::numeric_limits<double>::epsilon() * high; ++i) {
        const double middle = low + (high - low) / 2;
        bool below = false;  // the quantile lies above the middle
        if (certain && middle < certain->estimate * (1 - certain->margin)) below = true;
        else if (certain && middle > certain->estimate * (1 + certain->margin)) below = false;
        else below = tailAbove(middle) > tail;
        (below ? low : high) = middle;
    }
    const double t = low + (high - low) / 2;
    return probability < 0.5 ? -t : t;
}

double studentFactor95(double degrees) {
    // Every parameter of every process asks, each with degrees of freedom of its own, and the JSON
    // and the text ask again: the answers of a whole fit of ten processes are kept (a few hundred
    // tail evaluations each).
    constexpr std::size_t kKept = 64;
    thread_local std::array<std::pair<double, double>, kKept> kept{};
    thread_local std::size_t next = 0, filled = 0;
    for (std::size_t i = 0; i < filled; ++i) {
        if (kept[i].first == degrees) return kept[i].second;
    }
    const double factor = studentQuantile(0.975, degrees);
    kept[next] = {degrees, factor};
    next = (next + 1) % kKept;
    filled = std::min(filled + 1, kKept);
    return factor;
}

}  // namespace velmora
