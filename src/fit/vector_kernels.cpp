#include "fit/vector_kernels.h"

#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// Two, four or eight doubles side by side; the wider ones where the processor has registers that
// wide, and fused multiply-adds there: a * b + c in one instruction halves the work of the sums
// and the turns.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
using Octo = double __attribute__((vector_size(64)));

#pragma GCC push_options
#pragma GCC optimize("fp-contract=fast")

// The sums of neighbouring grid points side by side, one in each lane, so that no lane's sums
// need adding up across the vector and no sine is stored on the way: each point's sine and cosine
// at the block's first frequency are broadcast and turned through j steps for lane j (the turns
// kept point by point, `lanes` apart). The points' even and odd ones are summed apart, so that the
// sums wait on one another half as long. Afterwards the anchors are turned on to the next block.
template <typename Vector, bool Weighted>
[[gnu::always_inline]] inline void gridBlockSumsOf(std::size_t n, double* anchorSine, double* anchorCosine,
                                                   const double* stepSine, const double* stepCosine,
                                                   const double* blockSine, const double* blockCosine,
                                                   const double* y, const double* w, const ShareTerms& terms,
                                                   GridBlockSums& into) {
    constexpr std::size_t kLanes = sizeof(Vector) / sizeof(double);
    std::array<Vector, 7> even{}, odd{};
    const auto take = [&](std::size_t k, std::array<Vector, 7>& at) {
        Vector turnSine, turnCosine;
        std::memcpy(&turnSine, stepSine + k * kLanes, sizeof turnSine);
        std::memcpy(&turnCosine, stepCosine + k * kLanes, sizeof turnCosine);
        const double a = anchorSine[k], b = anchorCosine[k];
        const Vector si = a * turnCosine + b * turnSine, co = b * turnCosine - a * turnSine;
        if constexpr (Weighted) {
            const Vector ws = w[k] * si, wc = w[k] * co;
            at[0] += ws, at[1] += wc, at[2] += ws * si, at[3] += ws * co, at[4] += wc * co;
            at[5] += y[k] * ws, at[6] += y[k] * wc;
        } else {
            at[0] += si, at[1] += co, at[2] += si * si, at[3] += si * co, at[5] += y[k] * si, at[6] += y[k] * co;
        }
    };
    std::size_t k = 0;
    for (; k + 1 < n; k += 2) take(k, even), take(k + 1, odd);
    if (k < n) take(k, even);
    std::array<Vector, 7> total;
    for (std::size_t sum = 0; sum < total.size(); ++sum) {
        total[sum] = even[sum] + odd[sum];
        for (std::size_t lane = 0; lane < kLanes; ++lane) into.sums[sum][lane] = total[sum][lane];
    }
    // Each grid point's share of the variance, as ProjectedObjective::share reckons it (the level
    // taken out first, then the 2 x 2 problem in closed form), where that is well conditioned.
    const Vector meanSine = total[0] * terms.perWeight, meanCosine = total[1] * terms.perWeight;
    const Vector ss = total[2] - total[0] * meanSine, sc = total[3] - total[0] * meanCosine;
    const Vector cc = (Weighted ? total[4] : terms.weightSum - total[2]) - total[1] * meanCosine;
    const Vector ys = total[5] - terms.valueSum * meanSine, yc = total[6] - terms.valueSum * meanCosine;
    const Vector determinant = ss * cc - sc * sc;
    const Vector larger = ss > cc ? ss : cc;
    const double least = kWellConditioned * terms.weightSum;
    const auto conditioned = ss > least && cc > least && determinant > least * larger;
    const Vector explained = terms.levelExplained + (cc * ys * ys - 2 * sc * ys * yc + ss * yc * yc) / determinant;
    const Vector residual = terms.valueSquares - explained;
    const Vector share = (residual > 0 ? residual : Vector{}) * terms.scale;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        into.share[lane] = share[lane], into.conditioned[lane] = conditioned[lane] != 0;
    }
    const std::size_t full = n / kLanes * kLanes;
    const auto turn = [](double& sine, double& cosine, double bs, double bc) {
        const double next = sine * bc + cosine * bs;
        cosine = cosine * bc - sine * bs, sine = next;
    };
    for (k = 0; k < full; k += kLanes) {
        Vector si, co, bs, bc;
        std::memcpy(&si, anchorSine + k, sizeof si), std::memcpy(&co, anchorCosine + k, sizeof co);
        std::memcpy(&bs, blockSine + k, sizeof bs), std::memcpy(&bc, blockCosine + k, sizeof bc);
        const Vector next = si * bc + co * bs, nextCosine = co * bc - si * bs;
        std::memcpy(anchorSine + k, &next, sizeof next), std::memcpy(anchorCosine + k, &nextCosine, sizeof nextCosine);
    }
    for (; k < n; ++k) turn(anchorSine[k], anchorCosine[k], blockSine[k], blockCosine[k]);
}

#define VELMORA_GRID_KERNEL(Name, Vector, Target)                                                                 \
    Target void gridBlockSums##Name(bool weighted, std::size_t n, double* anchorSine, double* anchorCosine,       \
                                    const double* stepSine, const double* stepCosine, const double* blockSine,    \
                                    const double* blockCosine, const double* y, const double* w,                  \
                                    const ShareTerms& terms, GridBlockSums& into) {                               \
        if (weighted) {                                                                                           \
            gridBlockSumsOf<Vector, true>(n, anchorSine, anchorCosine, stepSine, stepCosine, blockSine,           \
                                          blockCosine, y, w, terms, into);                                        \
        } else {                                                                                                  \
            gridBlockSumsOf<Vector, false>(n, anchorSine, anchorCosine, stepSine, stepCosine, blockSine,          \
                                           blockCosine, y, w, terms, into);                                       \
        }                                                                                                         \
    }
VELMORA_GRID_KERNEL(Narrow, Pair, )
VELMORA_GRID_KERNEL(Wide, Quad, __attribute__((target("avx2,fma"))))
VELMORA_GRID_KERNEL(Widest, Octo, __attribute__((target("avx512f,avx2,fma"))))
#undef VELMORA_GRID_KERNEL

// NearFrequency's sums at b = centre + offset for one process: every point's sine and cosine at the
// centre turned through offset * t by a series of `Terms` terms (kept in turnedSine and
// turnedCosine), and the normal equations' sums over them. The points that do not fill a last
// vector go through one of zero weight beyond them.
template <typename Vector, int Terms>
[[gnu::always_inline]] inline void nearTurnSumsOf(std::size_t n, double offset, const double* t, const double* s0,
                                                  const double* c0, const double* w, const double* y,
                                                  double* turnedSine, double* turnedCosine,
                                                  std::array<double, 8>& into) {
    constexpr std::size_t kLanes = sizeof(Vector) / sizeof(double);
    Vector s{}, c{}, ss{}, sc{}, cc{}, ys{}, yc{}, ysum{};
    const auto take = [&](const double* time, const double* sine0, const double* cosine0, const double* weight,
                          const double* value, double* sineOut, double* cosineOut) {
        Vector x, a, b, wk, yk, ds, dc;
        std::memcpy(&x, time, sizeof x), std::memcpy(&a, sine0, sizeof a), std::memcpy(&b, cosine0, sizeof b);
        std::memcpy(&wk, weight, sizeof wk), std::memcpy(&yk, value, sizeof yk);
        seriesSineCosine<Terms>(offset * x, ds, dc);
        const Vector si = a * dc + b * ds, co = b * dc - a * ds;
        std::memcpy(sineOut, &si, sizeof si), std::memcpy(cosineOut, &co, sizeof co);
        const Vector ws = wk * si, wc = wk * co;
        s += ws, c += wc, ss += ws * si, sc += ws * co, cc += wc * co;
        ys += yk * ws, yc += yk * wc, ysum += wk * yk;
    };
    const std::size_t full = n / kLanes * kLanes;
    for (std::size_t k = 0; k < full; k += kLanes) {
        take(t + k, s0 + k, c0 + k, w + k, y + k, turnedSine + k, turnedCosine + k);
    }
    if (full < n) {
        std::array<double, kLanes> time{}, sine0{}, cosine0{}, weight{}, value{}, sineOut{}, cosineOut{};
        for (std::size_t k = full; k < n; ++k) {
            time[k - full] = t[k], sine0[k - full] = s0[k], cosine0[k - full] = c0[k];
            weight[k - full] = w[k], value[k - full] = y[k];
        }
        take(time.data(), sine0.data(), cosine0.data(), weight.data(), value.data(), sineOut.data(), cosineOut.data());
        for (std::size_t k = full; k < n; ++k) turnedSine[k] = sineOut[k - full], turnedCosine[k] = cosineOut[k - full];
    }
    const Vector* const sums[] = {&s, &c, &ss, &sc, &cc, &ys, &yc, &ysum};
    for (std::size_t i = 0; i < into.size(); ++i) {
        double total = 0;
        for (std::size_t lane = 0; lane < kLanes; ++lane) total += (*sums[i])[lane];
        into[i] = total;
    }
}

// The weighted squares of the residuals y - m - a sin - c cos and their slope in b.
template <typename Vector>
[[gnu::always_inline]] inline void nearResidualsOf(std::size_t n, const double* sine, const double* cosine,
                                                   const double* w, const double* y, const double* t,
                                                   const std::array<double, 3>& beta, double& squares,
                                                   double& slope) {
    constexpr std::size_t kLanes = sizeof(Vector) / sizeof(double);
    Vector sq{}, sl{};
    // d/db of the residual y - m - a sin(b t) - c cos(b t) is -t (a cos(b t) - c sin(b t)).
    const auto take = [&](const double* si, const double* co, const double* weight, const double* value,
                          const double* time) {
        Vector sk, ck, wk, yk, tk;
        std::memcpy(&sk, si, sizeof sk), std::memcpy(&ck, co, sizeof ck), std::memcpy(&wk, weight, sizeof wk);
        std::memcpy(&yk, value, sizeof yk), std::memcpy(&tk, time, sizeof tk);
        const Vector r = yk - beta[0] - beta[1] * sk - beta[2] * ck;
        sq += wk * r * r;
        sl -= 2 * wk * r * tk * (beta[1] * ck - beta[2] * sk);
    };
    const std::size_t full = n / kLanes * kLanes;
    for (std::size_t k = 0; k < full; k += kLanes) take(sine + k, cosine + k, w + k, y + k, t + k);
    if (full < n) {
        std::array<double, kLanes> si{}, co{}, weight{}, value{}, time{};
        for (std::size_t k = full; k < n; ++k) {
            si[k - full] = sine[k], co[k - full] = cosine[k], weight[k - full] = w[k];
            value[k - full] = y[k], time[k - full] = t[k];
        }
        take(si.data(), co.data(), weight.data(), value.data(), time.data());
    }
    squares = 0, slope = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane) squares += sq[lane], slope += sl[lane];
}

using NearTurnSums = void (*)(int terms, std::size_t n, double offset, const double* t, const double* s0,
                              const double* c0, const double* w, const double* y, double* turnedSine,
                              double* turnedCosine, std::array<double, 8>& into);
using NearResiduals = void (*)(std::size_t n, const double* sine, const double* cosine, const double* w,
                               const double* y, const double* t, const std::array<double, 3>& beta,
                               double& squares, double& slope);

#define VELMORA_NEAR_KERNELS(Name, Vector, Target)                                                              \
    Target void nearTurnSums##Name(int terms, std::size_t n, double offset, const double* t, const double* s0,  \
                                   const double* c0, const double* w, const double* y, double* turnedSine,     \
                                   double* turnedCosine, std::array<double, 8>& into) {                        \
        if (terms == 5) nearTurnSumsOf<Vector, 5>(n, offset, t, s0, c0, w, y, turnedSine, turnedCosine, into); \
        else if (terms == 7) nearTurnSumsOf<Vector, 7>(n, offset, t, s0, c0, w, y, turnedSine, turnedCosine, into); \
        else nearTurnSumsOf<Vector, 10>(n, offset, t, s0, c0, w, y, turnedSine, turnedCosine, into);          \
    }                                                                                                           \
    Target void nearResiduals##Name(std::size_t n, const double* sine, const double* cosine, const double* w,   \
                                    const double* y, const double* t, const std::array<double, 3>& beta,       \
                                    double& squares, double& slope) {                                          \
        nearResidualsOf<Vector>(n, sine, cosine, w, y, t, beta, squares, slope);                               \
    }
VELMORA_NEAR_KERNELS(Narrow, Pair, )
VELMORA_NEAR_KERNELS(Wide, Quad, __attribute__((target("avx2,fma"))))
VELMORA_NEAR_KERNELS(Widest, Octo, __attribute__((target("avx512f,avx2,fma"))))
#undef VELMORA_NEAR_KERNELS

// sin x and cos x for |x| below kReducedLimit: x less the nearest multiple n of pi / 2 (pi / 2 in
// three parts of 33 bits, so that n times the first two is exact), then the minimax polynomials
// of fdlibm's kernels on [-pi / 4, pi / 4], and n's last two bits pick the quadrant.
constexpr double kReducedLimit = 1e6;

// Unsigned whole numbers of 64 bits in a vector as wide as Vector, for its doubles' bits.
template <typename Vector>
struct BitsOf;
template <>
struct BitsOf<Pair> {
    using Type = unsigned long long __attribute__((vector_size(16)));
};
template <>
struct BitsOf<Quad> {
    using Type = unsigned long long __attribute__((vector_size(32)));
};
template <>
struct BitsOf<Octo> {
    using Type = unsigned long long __attribute__((vector_size(64)));
};

template <typename Vector>
[[gnu::always_inline]] inline void sineCosineOf(const Vector& x, Vector& sine, Vector& cosine) {
    using Bits = typename BitsOf<Vector>::Type;
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kRoundingShift = 0x1.8p52;  // adding it rounds to a whole number, kept in the low bits
    constexpr double kHalfPi1 = 1.57079632673412561417e+00, kHalfPi2 = 6.07710050630396597660e-11,
                     kHalfPi3 = 2.02226624871116645580e-21;
    constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03,
                     kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06,
                     kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
    constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03,
                     kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07,
                     kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
    const Vector shifted = x * kTwoOverPi + kRoundingShift;
    const Vector n = shifted - kRoundingShift;
    Vector r = x - n * kHalfPi1;
    r = r - n * kHalfPi2;
    r = r - n * kHalfPi3;
    const Vector z = r * r;
    const Vector sineR = r + r * z * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
    const Vector cosineR = 1 - 0.5 * z + z * z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    Bits quadrant, sineBits, cosineBits;
    std::memcpy(&quadrant, &shifted, sizeof quadrant);
    std::memcpy(&sineBits, &sineR, sizeof sineBits), std::memcpy(&cosineBits, &cosineR, sizeof cosineBits);
    // Odd quadrants swap sine and cosine; the sine is negative in quadrants 2 and 3, the cosine in 1 and 2.
    const Bits swap = -(quadrant & 1);  // every bit set where the quadrant is odd
    const Bits sineOut = ((cosineBits & swap) | (sineBits & ~swap)) ^ ((quadrant & 2) << 62);
    const Bits cosineOut = ((sineBits & swap) | (cosineBits & ~swap)) ^ (((quadrant + 1) & 2) << 62);
    std::memcpy(&sine, &sineOut, sizeof sine), std::memcpy(&cosine, &cosineOut, sizeof cosine);
}

// sin(b t) and cos(b t) for one vector of times; the library's where an angle is beyond the reduction.
template <typename Vector>
[[gnu::always_inline]] inline void sinesAndCosinesAt(double b, const double* time, double* sineOut,
                                                     double* cosineOut) {
    using Bits = typename BitsOf<Vector>::Type;
    constexpr std::size_t kLanes = sizeof(Vector) / sizeof(double);
    Vector x;
    std::memcpy(&x, time, sizeof x);
    x = b * x;
    Bits magnitudeBits;
    std::memcpy(&magnitudeBits, &x, sizeof magnitudeBits);
    magnitudeBits &= 0x7fffffffffffffffULL;
    Vector magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);
    const auto beyond = magnitude >= kReducedLimit;  // -1 where beyond
    long long anyBeyond = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane) anyBeyond |= beyond[lane];
    if (anyBeyond != 0) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) ::sincos(x[lane], &sineOut[lane], &cosineOut[lane]);
        return;
    }
    Vector si, co;
    sineCosineOf(x, si, co);
    std::memcpy(sineOut, &si, sizeof si), std::memcpy(cosineOut, &co, sizeof co);
}

template <typename Vector>
[[gnu::always_inline]] inline void sinesAndCosinesOf(double b, const double* t, std::size_t n, double* sine,
                                                     double* cosine) {
    constexpr std::size_t kLanes = sizeof(Vector) / sizeof(double);
    const std::size_t full = n / kLanes * kLanes;
    for (std::size_t k = 0; k < full; k += kLanes) sinesAndCosinesAt<Vector>(b, t + k, sine + k, cosine + k);
    if (full < n) {
        std::array<double, kLanes> time{}, sineOut{}, cosineOut{};
        for (std::size_t k = full; k < n; ++k) time[k - full] = t[k];
        sinesAndCosinesAt<Vector>(b, time.data(), sineOut.data(), cosineOut.data());
        for (std::size_t k = full; k < n; ++k) sine[k] = sineOut[k - full], cosine[k] = cosineOut[k - full];
    }
}

void sinesAndCosinesNarrow(double b, const double* t, std::size_t n, double* sine, double* cosine) {
    sinesAndCosinesOf<Pair>(b, t, n, sine, cosine);
}

__attribute__((target("avx2,fma"))) void sinesAndCosinesWide(double b, const double* t, std::size_t n, double* sine,
                                                             double* cosine) {
    sinesAndCosinesOf<Quad>(b, t, n, sine, cosine);
}

__attribute__((target("avx512f,avx2,fma"))) void sinesAndCosinesWidest(double b, const double* t, std::size_t n,
                                                                       double* sine, double* cosine) {
    sinesAndCosinesOf<Octo>(b, t, n, sine, cosine);
}

#pragma GCC pop_options

using GridBlock = void (*)(bool weighted, std::size_t n, double* anchorSine, double* anchorCosine,
                           const double* stepSine, const double* stepCosine, const double* blockSine,
                           const double* blockCosine, const double* y, const double* w, const ShareTerms& terms,
                           GridBlockSums& into);
using SinesAndCosines = void (*)(double b, const double* t, std::size_t n, double* sine, double* cosine);

struct Kernels {
    int lanes;
    GridBlock gridBlockSums;
    NearTurnSums nearTurnSums;
    NearResiduals nearResiduals;
    SinesAndCosines sinesAndCosines;
};

int widestLanes() {
    if (__builtin_cpu_supports("avx512f")) return 8;
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 4 : 2;
}

Kernels kernelsOf(int lanes) {
    if (lanes == 8) return {8, gridBlockSumsWidest, nearTurnSumsWidest, nearResidualsWidest, sinesAndCosinesWidest};
    if (lanes == 4) return {4, gridBlockSumsWide, nearTurnSumsWide, nearResidualsWide, sinesAndCosinesWide};
    return {2, gridBlockSumsNarrow, nearTurnSumsNarrow, nearResidualsNarrow, sinesAndCosinesNarrow};
}

// The widest kernels this processor runs, chosen once.
Kernels kernels = kernelsOf(widestLanes());

}  // namespace

int widestVectorLanes() { return widestLanes(); }

bool useVectorLanes(int lanes) {
    if ((lanes != 2 && lanes != 4 && lanes != 8) || lanes > widestLanes()) return false;
    kernels = kernelsOf(lanes);
    return true;
}

int gridLanes() { return kernels.lanes; }

void gridBlockSums(bool weighted, std::size_t n, double* anchorSine, double* anchorCosine, const double* stepSine,
                   const double* stepCosine, const double* blockSine, const double* blockCosine, const double* y,
                   const double* w, const ShareTerms& terms, GridBlockSums& into) {
    kernels.gridBlockSums(weighted, n, anchorSine, anchorCosine, stepSine, stepCosine, blockSine, blockCosine, y, w,
                          terms, into);
}

void nearTurnSums(int terms, std::size_t n, double offset, const double* t, const double* s0, const double* c0,
                  const double* w, const double* y, double* turnedSine, double* turnedCosine,
                  std::array<double, 8>& into) {
    kernels.nearTurnSums(terms, n, offset, t, s0, c0, w, y, turnedSine, turnedCosine, into);
}

void nearResiduals(std::size_t n, const double* sine, const double* cosine, const double* w, const double* y,
                   const double* t, const std::array<double, 3>& beta, double& squares, double& slope) {
    kernels.nearResiduals(n, sine, cosine, w, y, t, beta, squares, slope);
}

void sinesAndCosines(double b, const double* t, std::size_t n, double* sine, double* cosine) {
    kernels.sinesAndCosines(b, t, n, sine, cosine);
}

}  // namespace velmora
