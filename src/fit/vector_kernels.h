#pragma once

// Kernels that work several points side by side in vector registers: 2 (SSE2), 4 (AVX2 with fused
// multiply-adds) or 8 (AVX-512) doubles wide, the widest the processor has, chosen at run time so
// that one build runs everywhere. Their sums agree with the plain ones to rounding, not to the bit.

#include <array>
#include <cstddef>

namespace velmora {

// The largest |angle| the series below serve, and below which the shorter ones do: their first
// left-out terms are below 1e-21 of the angle there (10, 7 and 5 terms: 1 / 23!, 0.3^16 / 17!,
// 0.05^12 / 13!).
inline constexpr double kSeriesAngle = 1.0;
inline constexpr double kMiddleSeriesAngle = 0.3;
inline constexpr double kShortSeriesAngle = 0.05;

// 1 / k! for k = 0 .. 27.
inline constexpr std::array<double, 28> kInverseFactorials = [] {
    std::array<double, 28> f{};
    long double value = 1;
    for (std::size_t k = 0; k < f.size(); ++k) {
        if (k > 0) value /= static_cast<long double>(k);
        f[k] = static_cast<double>(value);
    }
    return f;
}();

// sin x and cos x by their Taylor series up to x^(2 terms - 1) and x^(2 terms).
template <int Terms, typename Real>
[[gnu::always_inline]] inline void seriesSineCosine(const Real& x, Real& sine, Real& cosine) {
    const Real x2 = x * x;
    Real s = x2 * 0 + kInverseFactorials[2 * Terms + 1], c = x2 * 0 + kInverseFactorials[2 * Terms + 2];
    for (int j = Terms; j >= 1; --j) {
        s = s * -x2 + kInverseFactorials[static_cast<std::size_t>(2 * j - 1)];
        c = c * -x2 + kInverseFactorials[static_cast<std::size_t>(2 * j)];
    }
    sine = x * s;
    cosine = 1 - x2 * c;
}

// The width the kernels below run at. Tests run the narrower ones too; useVectorLanes refuses a
// width the processor lacks (or one not 2, 4 or 8). Not for use while a fit runs.
int widestVectorLanes();
bool useVectorLanes(int lanes);

// The closed-form 2 x 2 solve of a share of the variance holds where the sine and cosine columns,
// their means taken off, keep this share of the weight and their determinant this share of the
// weight times the larger; elsewhere the rank-revealing QR answers.
inline constexpr double kWellConditioned = 1e-9;

// What a process's share of the variance at a grid point needs besides the point's sums.
struct ShareTerms {
    double weightSum = 0, perWeight = 0;  // sum w and its inverse
    double valueSum = 0;                  // sum w y
    double levelExplained = 0;            // valueSum^2 / weightSum
    double valueSquares = 0;              // sum w y^2 of the centred values
    double scale = 0;                     // the measure's divisor's inverse
};

// Up to eight neighbouring grid points: their sums by sum (s, c, ss, sc, cc, ys, yc) and point, and
// each one's share of the variance where the normal equations are well conditioned (elsewhere the
// rank-revealing answer is the caller's to take, from the sums).
struct GridBlockSums {
    std::array<std::array<double, 8>, 7> sums{};
    std::array<double, 8> share{};
    std::array<bool, 8> conditioned{};
};

// The grid points a block holds: the kernels' width.
int gridLanes();

// The sums of gridLanes() neighbouring grid points over one process's n points (cc only where
// weighted), and their shares: each point's sine and cosine at the block's first frequency
// (anchorSine, anchorCosine) turned through j grid steps for the j-th point of the block (stepSine
// and stepCosine hold those turns point after point, gridLanes() to a point). The anchors are then
// turned on through (blockSine, blockCosine), a block's width of steps, to the next block's first
// frequency.
void gridBlockSums(bool weighted, std::size_t n, double* anchorSine, double* anchorCosine, const double* stepSine,
                   const double* stepCosine, const double* blockSine, const double* blockCosine, const double* y,
                   const double* w, const ShareTerms& terms, GridBlockSums& into);

// The sines and cosines at the centre (s0, c0) turned through offset * t by a series of `terms`
// terms (5, 7 or 10, as the largest such angle allows) into turnedSine and turnedCosine, and the
// normal equations' sums over them: s, c, ss, sc, cc, ys, yc, y, all weighted.
void nearTurnSums(int terms, std::size_t n, double offset, const double* t, const double* s0, const double* c0,
                  const double* w, const double* y, double* turnedSine, double* turnedCosine,
                  std::array<double, 8>& into);

// The weighted squares of the residuals y - m - a sin - c cos (beta = m, a, c) and their slope in b.
void nearResiduals(std::size_t n, const double* sine, const double* cosine, const double* w, const double* y,
                   const double* t, const std::array<double, 3>& beta, double& squares, double& slope);

// sin(b t) and cos(b t) for the n times t, within 1.5 units in the last place of the library's (and
// about 1e-31 per quarter turn of b t near a multiple of pi, where the sine all but vanishes).
void sinesAndCosines(double b, const double* t, std::size_t n, double* sine, double* cosine);

}  // namespace velmora
