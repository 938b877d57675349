#include "fit/point_deviation.h"

#include <algorithm>
#include <cmath>

// Error bounds. u is the unit roundoff 2^-53; the library's sine and cosine are taken to be within
// one unit in the last place (2u). The standing error is the length of the error vector of
// (sin, cos): a rotation turns that vector without lengthening it, and adds its own rounding, the
// table's error and the error of the angle it turns by (the tabled step differs from the difference
// of the rounded parameters by their rounding). As in fast_deviation.cpp, the final margin carries
// a factor 4 of spare; a close decision is settled with the literal arithmetic.

namespace velmora::fast {

namespace {

constexpr double u = 0x1p-53;
constexpr double kSafety = 4;
constexpr double kFirstStep = 2e-7;
// The sines are retaken when their bound passes this (or a few times what retaking gives).
constexpr double kRetakeError = 1e-12;
// Processes of at most this many points are scored by rotating their sines.
constexpr int kLargestSmallProcess = 40;

using Pair = double __attribute__((vector_size(16)));

Pair load(const double* p) { return Pair{p[0], p[1]}; }
void store(double* p, Pair v) { p[0] = v[0], p[1] = v[1]; }

// Rotates n pairs (sin, cos) by the angles with cosines cs and sines sn (one per point, or the
// same for all with Stride 0), and returns the sum of the squared residuals m + a s - y over the
// new sines s, in the same pass.
template <int Stride>
double rotate(const double* sine, const double* cosine, const double* cs, const double* sn, double sign,
              const double* y, double m, double a, int n, double* outSine, double* outCosine) {
    const Pair sg = {sign, sign}, mm = {m, m}, aa = {a, a};
    const Pair fixedCos = {cs[0], cs[0]}, fixedSin = sg * Pair{sn[0], sn[0]};
    Pair q = {0, 0};
    int k = 0;
    for (; k + 1 < n; k += 2) {
        const Pair s = load(sine + k), c = load(cosine + k);
        const Pair rc = Stride == 1 ? load(cs + k) : fixedCos;
        const Pair rs = Stride == 1 ? sg * load(sn + k) : fixedSin;
        const Pair ns = s * rc + c * rs;
        store(outSine + k, ns);
        store(outCosine + k, c * rc - s * rs);
        const Pair r = (mm + aa * ns) - load(y + k);
        q += r * r;
    }
    double sum = q[0] + q[1];
    if (k < n) {
        const double rc = cs[k * Stride], rs = sign * sn[k * Stride];
        const double s = sine[k], c = cosine[k];
        const double ns = s * rc + c * rs;
        outSine[k] = ns;
        outCosine[k] = c * rc - s * rs;
        const double r = (m + a * ns) - y[k];
        sum += r * r;
    }
    return sum;
}

// The sum of the squared residuals m + a s - y.
double residualSum(const double* sine, const double* y, double m, double a, int n) {
    const Pair mm = {m, m}, aa = {a, a};
    Pair q0 = {0, 0}, q1 = {0, 0};
    int k = 0;
    for (; k + 3 < n; k += 4) {
        const Pair r0 = (mm + aa * load(sine + k)) - load(y + k);
        const Pair r1 = (mm + aa * load(sine + k + 2)) - load(y + k + 2);
        q0 += r0 * r0;
        q1 += r1 * r1;
    }
    for (; k + 1 < n; k += 2) {
        const Pair r0 = (mm + aa * load(sine + k)) - load(y + k);
        q0 += r0 * r0;
    }
    double sum = (q0[0] + q0[1]) + (q1[0] + q1[1]);
    if (k < n) {
        const double r = (m + a * sine[k]) - y[k];
        sum += r * r;
    }
    return sum;
}

// An upper bound on |x - y| for the real difference of two doubles.
double distance(double x, double y) { return std::fabs(x - y) * (1 + 2 * u); }

// An upper bound on |(x - y) - step|.
double offStep(double x, double y, double step) {
    const double d = x - y;
    return (std::fabs(d - step) + u * std::fabs(d)) * (1 + 2 * u);
}

}  // namespace

StepTables::StepTables(const Problem& problem) : problem_(problem) {
    for (int p = 0; p < problem.processCount; ++p) {
        offset_[p] = points_;
        points_ += problem.process[p].n;
    }
}

const StepTables::Table* StepTables::build(int index, double step) const {
    std::call_once(once_[index], [&] {
        const double size = std::fabs(step);
        auto table = std::make_unique<Table>();
        table->cosStep = std::cos(size);
        table->sinStep = std::sin(size);
        table->cos.resize(points_);
        table->sin.resize(points_);
        for (int p = 0; p < problem_.processCount; ++p) {
            const ProcessData& d = problem_.process[p];
            for (int k = 0; k < d.n; ++k) {
                const double angle = size * d.t[k];
                table->cos[offset_[p] + k] = std::cos(angle);
                table->sin[offset_[p] + k] = std::sin(angle);
            }
        }
        tables_[index] = std::move(table);
        ready_[index].store(tables_[index].get(), std::memory_order_release);
    });
    return tables_[index].get();
}

bool PointScorer::suits(const Problem& problem) {
    if (problem.exactOnly) return false;
    for (int p = 0; p < problem.processCount; ++p) {
        if (problem.process[p].n > kLargestSmallProcess) return false;
    }
    return true;
}

double PointScorer::freshError(const ProcessData& d, double b, double c) const {
    // The literal angle is rounded twice (u(2|b t| + |c|)), the library adds 2u to each of the two.
    return (2 * std::fabs(b) * d.maxAbsT + std::fabs(c)) * u * 1.01 + 3 * u;
}

void PointScorer::fresh(int p, double b, double c, int slot) {
    const ProcessData& d = problem_.process[p];
    State& state = state_[p];
    for (int k = 0; k < d.n; ++k) {
        const double angle = b * d.t[k] + c;
        state.sin[slot][k] = std::sin(angle);
        state.cos[slot][k] = std::cos(angle);
    }
}

void PointScorer::start(double b, const double* c) {
    for (int p = 0; p < problem_.processCount; ++p) {
        State& state = state_[p];
        fresh(p, b, c[p], state.standing);
        state.b = b;
        state.c = c[p];
        state.error = freshError(problem_.process[p], b, c[p]);
    }
    pendingProcess_ = -1;
    pendingFrequency_ = false;
}

Estimate PointScorer::process(int p, double m, double a, double b, double c, double phaseStep) {
    const ProcessData& d = problem_.process[p];
    State& state = state_[p];
    const int standing = state.standing;
    pendingFrequency_ = false;
    if (phaseStep == 0) {
        pendingProcess_ = -1;
        const double drift = distance(c, state.c) + distance(b, state.b) * d.maxAbsT;
        const double sum = residualSum(state.sin[standing].data(), d.y.data(), m, a, d.n);
        return estimate(d, sum, state.error + drift, m, a, b, c);
    }
    pendingProcess_ = p;
    const int trial = 1 - standing;
    double sum = 0;
    if (phaseStep != lastStep_) lastStep_ = phaseStep, lastTable_ = tables_.find(phaseStep);
    const StepTables::Table* table = lastTable_;
    if (table == nullptr) {
        fresh(p, b, c, trial);
        sum = residualSum(state.sin[trial].data(), d.y.data(), m, a, d.n);
        state.trialError = freshError(d, b, c);
    } else {
        sum = rotate<0>(state.sin[standing].data(), state.cos[standing].data(), &table->cosStep,
                        &table->sinStep, phaseStep < 0 ? -1 : 1, d.y.data(), m, a, d.n,
                        state.sin[trial].data(), state.cos[trial].data());
        const double angle = offStep(c, state.c, phaseStep) + distance(b, state.b) * d.maxAbsT;
        state.trialError = state.error * (1 + 9 * u) + 9 * u + angle;
    }
    state.trialB = b;
    state.trialC = c;
    return estimate(d, sum, state.trialError, m, a, b, c);
}

void PointScorer::frequencies(const double* m, const double* a, double b, const double* c, double step,
                              Estimate* out) {
    pendingProcess_ = -1;
    pendingFrequency_ = true;
    if (step != lastStep_) lastStep_ = step, lastTable_ = tables_.find(step);
    const StepTables::Table* table = lastTable_;
    for (int p = 0; p < problem_.processCount; ++p) out[p] = frequencyWith(p, table, m[p], a[p], b, c[p], step);
}

__attribute__((always_inline)) inline Estimate PointScorer::frequencyWith(int p, const StepTables::Table* table, double m, double a, double b,
                                           double c, double step) {
    const ProcessData& d = problem_.process[p];
    State& state = state_[p];
    const int standing = state.standing, trial = 1 - standing;
    double sum = 0;
    if (table == nullptr) {
        fresh(p, b, c, trial);
        sum = residualSum(state.sin[trial].data(), d.y.data(), m, a, d.n);
        state.trialError = freshError(d, b, c);
    } else {
        const int at = tables_.offset(p);
        sum = rotate<1>(state.sin[standing].data(), state.cos[standing].data(), table->cos.data() + at,
                        table->sin.data() + at, step < 0 ? -1 : 1, d.y.data(), m, a, d.n,
                        state.sin[trial].data(), state.cos[trial].data());
        // The tabled angle is the step times t rounded once.
        const double angle = (offStep(b, state.b, step) + u * std::fabs(step)) * d.maxAbsT +
                             distance(c, state.c);
        state.trialError = state.error * (1 + 9 * u) + 9 * u + angle;
    }
    state.trialB = b;
    state.trialC = c;
    return estimate(d, sum, state.trialError, m, a, b, c);
}

void PointScorer::commit() {
    const auto take = [this](int p) {
        State& state = state_[p];
        state.standing = 1 - state.standing;
        state.b = state.trialB;
        state.c = state.trialC;
        state.error = state.trialError;
        const double retaken = freshError(problem_.process[p], state.b, state.c);
        if (state.error > std::max(kRetakeError, 4 * retaken)) {
            fresh(p, state.b, state.c, state.standing);
            state.error = retaken;
        }
    };
    if (pendingFrequency_) {
        for (int p = 0; p < problem_.processCount; ++p) take(p);
    } else if (pendingProcess_ >= 0) {
        take(pendingProcess_);
    }
    pendingProcess_ = -1;
    pendingFrequency_ = false;
}

Estimate PointScorer::estimate(const ProcessData& d, double sum, double error, double m, double a,
                               double b, double c) const {
    const double n = d.n;
    // One rounding more than the literal divisions, which the margin below allows for.
    const double value = sum * d.inverseScale;

    // Each residual here and in the literal arithmetic is within rho of the one over the exact
    // sines: the sines' error (with the literal angle's rounding and the library's) times the
    // amplitude, and both sides' rounding of m + a s - y.
    const double absA = std::fabs(a);
    const double sineError = error + freshError(d, b, c);
    const double rho = absA * sineError + 2.02 * u * (3 * absA + 2 * std::fabs(m) + d.maxAbsY);
    // The sums of squares differ by at most 2 rho sum|r| + n rho^2, with sum|r| <= sqrt(n sum r^2),
    // and each rounds its squares and additions (n u of its size). 2 sqrt(x) <= x / k + k for any
    // k > 0 spares the square root; k = sqrt(n sum z^2) is near sqrt(n sum r^2) for any fit that
    // is not far worse than the mean, so the bound stays close.
    const double positive = std::max(sum, 0.0);
    const double twiceRootSum = (d.nOverRootScale * positive + d.rootScale) * d.roundingRoot;
    const double spread = (rho * twiceRootSum + n * rho * rho) * d.roundingSpread;
    const double errorSum = spread + d.roundingSum * (positive + spread);
    const double margin = kSafety * (errorSum * d.inverseScale * (1 + 4 * u) + 8 * u * std::fabs(value));
    return {value, margin, false};
}

}  // namespace velmora::fast
