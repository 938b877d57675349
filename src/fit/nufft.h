#pragma once

// The trigonometric sums a periodogram needs at every frequency of a long regular grid, from a
// non-uniform FFT: each point is spread onto an oversampled regular grid with a smooth, compact
// kernel (the exponential of a semicircle), one FFT turns the grid into all frequencies at once,
// and dividing by the kernel's Fourier transform undoes the spreading. Cost N * width + F log F
// instead of N * F, to within about 1e-13 of the sums' total weight.

#include <complex>
#include <memory>
#include <span>
#include <vector>

namespace velmora {

// For B = b0 + j * step, j = 0 .. count - 1: sum over k of w_k e^{i B t_k}, of w_k y_k e^{i B t_k}
// and of w_k e^{2 i B t_k}.
struct TrigonometricSums {
    std::vector<std::complex<double>> weight, value, doubled;
};

// The fine grids a transform spreads onto, kept for the next transform of the same length on the
// same thread: fresh grids of megabytes cost page faults and the system's zeroing every time.
class NufftScratch {
public:
    NufftScratch();
    ~NufftScratch();
    NufftScratch(NufftScratch&&) noexcept;
    NufftScratch& operator=(NufftScratch&&) noexcept;
    struct Grids;
    TrigonometricSums sums;  // the last sums, their storage reused by the next

private:
    friend struct NufftScratchAccess;
    std::unique_ptr<Grids> grids_;
};

// The transform itself (type 1): f_m = sum over k of c_k e^{i m x_k} for every strength vector c,
// m = -modes / 2 .. modes / 2 - 1 (f[0] is m = -modes / 2); modes even. The points share the
// kernel's values, so several strengths on the same x cost little more than one.
std::vector<std::vector<std::complex<double>>> nufftType1(std::span<const double> x,
                                                          std::span<const std::vector<std::complex<double>>> strengths,
                                                          int modes, NufftScratch* scratch = nullptr);

// The sums by the transform, in blocks of frequencies so that memory stays bounded on any grid.
TrigonometricSums trigonometricSumsFast(std::span<const double> t, std::span<const double> y,
                                        std::span<const double> w, double b0, double step, int count,
                                        NufftScratch* scratch = nullptr);
// The same into scratch.sums: no fresh pages for every process of a long grid.
const TrigonometricSums& trigonometricSumsFast(std::span<const double> t, std::span<const double> y,
                                               std::span<const double> w, double b0, double step, int count,
                                               NufftScratch& scratch);

// The same sums with a fresh sine and cosine per point and frequency: the reference.
TrigonometricSums trigonometricSumsDirect(std::span<const double> t, std::span<const double> y,
                                          std::span<const double> w, double b0, double step, int count);

// Whether the transform beats rotating every point's sine along a grid of `count` frequencies.
bool nufftPays(std::size_t points, std::size_t count);

}  // namespace velmora
