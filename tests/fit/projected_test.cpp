#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "data/dispersions.h"
#include "fit/projected.h"

namespace velmora {
namespace {

// Evenly spaced times 1.7 apart and b = pi / 1.7: centred, every angle is a multiple of pi / 2, so
// with an even count the cosines vanish and the sines alternate, with an odd count the reverse.
// The column that vanishes holds only the rounding of its angles; the fit at b is the fit on the
// constant and the alternating column, whatever that rounding is.
struct DegenerateCase {
    const char* name;
    int points;
    double origin;
};

TEST(ProjectedFit, AColumnThatVanishesToRoundingIsNoRegressor) {
    constexpr double kStep = 1.7;
    constexpr double kValues[] = {0.9, -0.4, 1.3, 0.2, 0.7, -1.1};
    const double b = std::numbers::pi / kStep;
    for (const DegenerateCase& c : {DegenerateCase{"four points", 4, 0}, DegenerateCase{"five points", 5, 0},
                                    DegenerateCase{"six points", 6, 0},
                                    DegenerateCase{"four points, Julian days", 4, 2451545},
                                    DegenerateCase{"five points, Unix seconds", 5, 1.7e9}}) {
        SCOPED_TRACE(c.name);
        AnalysisState s;
        s.ProcessCount = 1;
        s.PointCount(1) = c.points;
        for (int k = 1; k <= c.points; ++k) s.ObsTime(1, k) = c.origin + kStep * (k - 1), s.ObsValue(1, k) = kValues[k - 1];
        Dispersions(s);

        // Least squares on 1 and (-1)^k, with the sums centred.
        double mean = 0, alternatingMean = 0;
        for (int k = 0; k < c.points; ++k) mean += kValues[k] / c.points, alternatingMean += (k % 2 ? -1.0 : 1.0) / c.points;
        double yy = 0, ya = 0, aa = 0;
        for (int k = 0; k < c.points; ++k) {
            const double y = kValues[k] - mean, a = (k % 2 ? -1.0 : 1.0) - alternatingMean;
            yy += y * y, ya += y * a, aa += a * a;
        }
        const double expected = (yy - ya * ya / aa) / c.points / s.Dispersion(1);

        const ProjectedObjective g(s);
        EXPECT_NEAR(g(b), expected, 1e-9);
        EXPECT_NEAR(g.precise(b), expected, 1e-9);
        EXPECT_NEAR(g.onGrid(b, 0.01, 1).front(), expected, 1e-9);
        double m = 0, amplitude = 0, phase = 0;
        g.parametersAt(1, b, m, amplitude, phase);
        EXPECT_NEAR(amplitude, std::fabs(ya / aa), 1e-9);
    }
}

}  // namespace
}  // namespace velmora
