#include "fit/vector_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fit/vector_lanes.h"

namespace velmora {
namespace {

// The vector sines agree with the library's to a unit and a half in the last place, over angles
// up to the limit of their reduction and beyond it (where the library answers), on counts that
// leave part of a vector, at every width the processor has. Near a multiple of pi, where the sine
// all but vanishes, pi / 2 in three parts leaves about 1e-31 per quarter turn.
TEST(VectorKernels, SinesAndCosinesMatchTheLibrary) {
    const VectorLanesRestored restored;
    for (const int lanes : {8, 4, 2}) {
        if (!useVectorLanes(lanes)) continue;
        for (const double range : {1.0, 1e3, 9e5, 5e6}) {
            SCOPED_TRACE(std::to_string(lanes) + " lanes, angles up to " + std::to_string(range));
            std::mt19937_64 random(7);
            std::uniform_real_distribution<double> uniform(-range, range);
            std::vector<double> t(1003);
            for (double& x : t) x = uniform(random);
            // Multiples of pi / 2 and 0, where a quadrant ends and the sine or cosine vanishes.
            for (int k = -8; k <= 8; ++k) t[static_cast<std::size_t>(k + 8)] = k * std::numbers::pi / 2;
            for (const std::size_t n : {t.size(), std::size_t{5}}) {
                std::vector<double> sine(n), cosine(n);
                sinesAndCosines(0.5, t.data(), n, sine.data(), cosine.data());
                for (std::size_t k = 0; k < n; ++k) {
                    double expectedSine = 0, expectedCosine = 0;
                    ::sincos(0.5 * t[k], &expectedSine, &expectedCosine);
                    const double unit = 1.5 * 0x1p-52, reduction = 2e-31 * (1 + std::fabs(0.5 * t[k]));
                    ASSERT_NEAR(sine[k], expectedSine, unit * std::fabs(expectedSine) + reduction) << t[k];
                    ASSERT_NEAR(cosine[k], expectedCosine, unit * std::fabs(expectedCosine) + reduction) << t[k];
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmora
