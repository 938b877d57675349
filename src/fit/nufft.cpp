#include "fit/nufft.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace velmora {

namespace {

using Complex = std::complex<double>;

// Kernel width in fine-grid cells and its shape: at twice oversampling, width 15 and shape 2.3 per
// cell leave aliasing errors near 1e-14 of the weight spread.
constexpr int kWidth = 15;
constexpr double kShape = 2.30 * kWidth;
constexpr int kOversampling = 2;
constexpr int kQuadratureNodes = 2 * kWidth + 10;  // Gauss-Legendre nodes for the kernel's transform
constexpr int kRotationsPerAnchor = 256;            // steps between fresh sines in a recurrence
constexpr int kBlockModes = 1 << 19;                // frequencies per transform: about 50 MB in flight

double kernel(double z) {
    const double inside = 1 - z * z;
    return inside > 0 ? std::exp(kShape * (std::sqrt(inside) - 1)) : 0.0;
}

// The smallest even length of the form 2^a 3^b 5^c not below n: FFTW is fastest on those.
int smoothLength(int n) {
    for (int m = std::max(n + (n & 1), 2);; m += 2) {
        int r = m;
        for (const int f : {2, 3, 5}) {
            while (r % f == 0) r /= f;
        }
        if (r == 1) return m;
    }
}

struct GaussLegendre {
    std::vector<double> nodes, weights;  // the positive half of a symmetric rule on [-1, 1]
};

GaussLegendre gaussLegendre(int order) {
    GaussLegendre rule;
    for (int i = 1; i <= order / 2; ++i) {
        double x = std::cos(std::numbers::pi * (i - 0.25) / (order + 0.5));
        double derivative = 1;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p1 = 1, p0 = 0;
            for (int j = 1; j <= order; ++j) {
                const double p2 = p0;
                p0 = p1;
                p1 = ((2 * j - 1) * x * p0 - (j - 1) * p2) / j;
            }
            derivative = order * (x * p1 - p0) / (x * x - 1);
            const double move = p1 / derivative;
            x -= move;
            if (std::fabs(move) < 1e-16) break;
        }
        rule.nodes.push_back(x);
        rule.weights.push_back(2 / ((1 - x * x) * derivative * derivative));
    }
    return rule;
}

// 1 / (half-width * the kernel's Fourier transform at mode m), m = 0 .. modes / 2, for a fine grid
// of n cells: what turns the FFT of the spread grid back into the sums.
std::vector<double> deconvolution(int modes, int n) {
    static const GaussLegendre rule = gaussLegendre(kQuadratureNodes);
    const double half = kWidth / 2.0;
    const double angle = half * 2 * std::numbers::pi / n;  // the kernel's half-width in radians
    std::vector<double> transform(static_cast<std::size_t>(modes / 2 + 1), 0.0);
    for (std::size_t q = 0; q < rule.nodes.size(); ++q) {
        const double z = rule.nodes[q];
        const double weight = 2 * rule.weights[q] * kernel(z);  // both signs of z
        const Complex turn = std::polar(1.0, angle * z);
        Complex rotor = 1;
        for (int m = 0; m <= modes / 2; ++m) {
            if (m % kRotationsPerAnchor == 0) rotor = std::polar(1.0, angle * z * m);
            transform[static_cast<std::size_t>(m)] += weight * rotor.real();
            rotor *= turn;
        }
    }
    for (double& value : transform) value = 1 / (half * value);
    return transform;
}

struct FftwFree {
    void operator()(Complex* p) const { fftw_free(p); }
};
using Buffer = std::unique_ptr<Complex[], FftwFree>;

Buffer buffer(std::size_t size) {
    auto* raw = static_cast<Complex*>(fftw_malloc(sizeof(Complex) * size));
    if (raw == nullptr) throw std::bad_alloc();
    std::fill(raw, raw + size, Complex{});
    return Buffer(raw);
}

fftw_complex* asFftw(Complex* p) { return reinterpret_cast<fftw_complex*>(p); }

// FFTW's planner is not thread-safe; its execution is.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

struct PlanFree {
    void operator()(fftw_plan_s* plan) const {
        const std::lock_guard lock(plannerMutex());
        fftw_destroy_plan(plan);
    }
};
using Plan = std::unique_ptr<fftw_plan_s, PlanFree>;

Plan backwardPlan(int n, Complex* data) {
    const std::lock_guard lock(plannerMutex());
    return Plan(fftw_plan_dft_1d(n, asFftw(data), asFftw(data), FFTW_BACKWARD, FFTW_ESTIMATE));
}

// A fine grid's plan and deconvolution: the same for every process and every block of one length,
// so they are made once (planning and the kernel's transform cost as much as a transform). The
// last two lengths are kept (a fit's periodogram and its scan above the band), so what stays
// between fits is bounded.
struct Transform {
    int n = 0, modes = 0;
    Plan plan;
    std::vector<double> correction;
};

std::shared_ptr<const Transform> transformFor(int n, int modes) {
    constexpr std::size_t kKept = 2;
    plannerMutex();  // made first, so that it outlives the kept plans
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const Transform>> kept;
    {
        const std::lock_guard lock(mutex);
        for (const auto& t : kept) {
            if (t->n == n && t->modes == modes) return t;
        }
    }
    auto made = std::make_shared<Transform>();
    made->n = n, made->modes = modes;
    made->correction = deconvolution(modes, n);
    // FFTW plans on aligned scratch; every grid it runs on comes from fftw_malloc too.
    const Buffer scratch = buffer(static_cast<std::size_t>(n));
    made->plan = backwardPlan(n, scratch.get());
    const std::lock_guard lock(mutex);
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.push_back(made);
    return made;
}

// w e^{i b t} with the rounding of b * t put back (to first order, which is all it needs): far
// from the grid's first frequency the product is large and its last bits are the phase's.
Complex exactTurn(double w, double b, double t) {
    const double angle = b * t;
    const double lost = std::fma(b, t, -angle);
    return std::polar(w, angle) * Complex(1, lost);
}

}  // namespace

struct NufftScratch::Grids {
    std::size_t cells = 0;
    std::vector<Buffer> grids;
};

NufftScratch::NufftScratch() : grids_(std::make_unique<Grids>()) {}
NufftScratch::~NufftScratch() = default;
NufftScratch::NufftScratch(NufftScratch&&) noexcept = default;
NufftScratch& NufftScratch::operator=(NufftScratch&&) noexcept = default;

struct NufftScratchAccess {
    // `count` zeroed grids of `cells` cells, kept in the scratch.
    static std::vector<Buffer>& grids(NufftScratch& scratch, std::size_t count, std::size_t cells) {
        NufftScratch::Grids& kept = *scratch.grids_;
        if (kept.cells != cells) kept.grids.clear(), kept.cells = cells;
        for (std::size_t s = 0; s < kept.grids.size() && s < count; ++s) {
            std::fill(kept.grids[s].get(), kept.grids[s].get() + cells, Complex{});
        }
        while (kept.grids.size() < count) kept.grids.push_back(buffer(cells));
        return kept.grids;
    }
};

namespace {

// The transform with its results written to `into` (one span of `modes` values a strength).
void nufftType1Into(std::span<const double> x, std::span<const std::vector<Complex>> strengths, int modes,
                    NufftScratch* scratch, std::span<const std::span<Complex>> into) {
    const int n = smoothLength(std::max(kOversampling * modes, 2 * kWidth));
    const double cellsPerRadian = n / (2 * std::numbers::pi);
    const double half = kWidth / 2.0;
    const auto cells = static_cast<std::size_t>(n) + kWidth;  // folded back after spreading
    NufftScratch own;
    std::vector<Buffer>& grids = NufftScratchAccess::grids(scratch != nullptr ? *scratch : own, strengths.size(), cells);

    std::array<double, kWidth> weights{};
    for (std::size_t k = 0; k < x.size(); ++k) {
        double u = std::fmod(x[k] * cellsPerRadian, static_cast<double>(n));
        if (u < 0) u += n;
        const double first = std::ceil(u - half);
        for (int i = 0; i < kWidth; ++i) weights[static_cast<std::size_t>(i)] = kernel((first + i - u) / half);
        auto start = static_cast<long>(first);
        if (start < 0) start += n;
        if (start >= n) start -= n;
        for (std::size_t s = 0; s < strengths.size(); ++s) {
            Complex* cell = grids[s].get() + start;
            const Complex c = strengths[s][k];
            for (int i = 0; i < kWidth; ++i) cell[i] += c * weights[static_cast<std::size_t>(i)];
        }
    }

    const std::shared_ptr<const Transform> transform = transformFor(n, modes);
    const std::vector<double>& correction = transform->correction;
    for (std::size_t s = 0; s < strengths.size(); ++s) {
        Buffer& grid = grids[s];
        for (int i = 0; i < kWidth; ++i) grid[static_cast<std::size_t>(i)] += grid[static_cast<std::size_t>(n + i)];
        fftw_execute_dft(transform->plan.get(), asFftw(grid.get()), asFftw(grid.get()));
        const std::span<Complex> f = into[s];
        const auto wanted = static_cast<int>(std::min<std::size_t>(f.size(), static_cast<std::size_t>(modes)));
        for (int m = -modes / 2; m < -modes / 2 + wanted; ++m) {
            const auto cell = static_cast<std::size_t>(m < 0 ? m + n : m);
            f[static_cast<std::size_t>(m + modes / 2)] = grid[cell] * correction[static_cast<std::size_t>(std::abs(m))];
        }
    }
}

}  // namespace

std::vector<std::vector<Complex>> nufftType1(std::span<const double> x, std::span<const std::vector<Complex>> strengths,
                                             int modes, NufftScratch* scratch) {
    std::vector<std::vector<Complex>> result(strengths.size(), std::vector<Complex>(static_cast<std::size_t>(modes)));
    std::vector<std::span<Complex>> into(result.begin(), result.end());
    nufftType1Into(x, strengths, modes, scratch, into);
    return result;
}

TrigonometricSums trigonometricSumsFast(std::span<const double> t, std::span<const double> y,
                                        std::span<const double> w, double b0, double step, int count,
                                        NufftScratch* scratch) {
    NufftScratch own;
    NufftScratch& used = scratch != nullptr ? *scratch : own;
    trigonometricSumsFast(t, y, w, b0, step, count, used);
    return std::move(used.sums);
}

const TrigonometricSums& trigonometricSumsFast(std::span<const double> t, std::span<const double> y,
                                               std::span<const double> w, double b0, double step, int count,
                                               NufftScratch& scratchRef) {
    NufftScratch* const scratch = &scratchRef;
    TrigonometricSums& sums = scratchRef.sums;
    const auto total = static_cast<std::size_t>(std::max(count, 0));
    sums.weight.resize(total), sums.value.resize(total), sums.doubled.resize(total);
    const std::size_t n = t.size();
    std::vector<double> x(n);
    std::vector<std::vector<Complex>> single(2, std::vector<Complex>(n)), twice(1, std::vector<Complex>(n));
    for (int first = 0; first < count; first += kBlockModes) {
        const int block = std::min(kBlockModes, count - first);
        const int modes = block + (block & 1);
        // Frequencies are taken relative to the block's centre, so the transform's modes run
        // symmetrically about 0.
        const double centre = b0 + (first + modes / 2) * step;
        for (std::size_t k = 0; k < n; ++k) {
            const Complex at = exactTurn(w[k], centre, t[k]);
            single[0][k] = at;
            single[1][k] = at * y[k];
            twice[0][k] = exactTurn(w[k], 2 * centre, t[k]);
            x[k] = step * t[k];
        }
        const auto part = [&](std::vector<Complex>& all) {
            return std::span<Complex>(all).subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(block));
        };
        const std::array<std::span<Complex>, 2> onceInto{part(sums.weight), part(sums.value)};
        nufftType1Into(x, single, modes, scratch, onceInto);
        for (double& v : x) v *= 2;
        const std::array<std::span<Complex>, 1> doubledInto{part(sums.doubled)};
        nufftType1Into(x, twice, modes, scratch, doubledInto);
    }
    return sums;
}

TrigonometricSums trigonometricSumsDirect(std::span<const double> t, std::span<const double> y,
                                          std::span<const double> w, double b0, double step, int count) {
    TrigonometricSums sums;
    for (int j = 0; j < count; ++j) {
        const double b = b0 + j * step;
        Complex one, value, doubled;
        for (std::size_t k = 0; k < t.size(); ++k) {
            const Complex at = std::polar(w[k], b * t[k]);
            one += at, value += at * y[k];
            doubled += std::polar(w[k], 2 * b * t[k]);
        }
        sums.weight.push_back(one), sums.value.push_back(value), sums.doubled.push_back(doubled);
    }
    return sums;
}

bool nufftPays(std::size_t points, std::size_t count) {
    constexpr std::size_t kLeastCount = 256;
    constexpr double kLeastWork = 1 << 20;
    return count >= kLeastCount && static_cast<double>(points) * static_cast<double>(count) >= kLeastWork;
}

}  // namespace velmora
