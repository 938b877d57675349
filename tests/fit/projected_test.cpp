#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "data/dispersions.h"
#include "fit/projected.h"
#include "fit/vector_lanes.h"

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

// Small processes summed several at a time give the grid the point-by-point sums give, to rounding
// (which the normal equations magnify near b = 0 on few points, alike for both),
// across fresh sines (every 256 grid points), odd and even counts, weights and a far origin; and
// grids from several starts sharing their turns are each exactly the grid from its own start; at
// every vector width the processor has.
TEST(ProjectedGrid, PackedSumsAndSharedTurnsGiveThePlainGrid) {
    const VectorLanesRestored restored;
    for (const int lanes : {8, 4, 2}) {
        if (!useVectorLanes(lanes)) continue;
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        const struct {
            int points;
            bool weighted;
            double origin;
        } cases[] = {{5, false, 0}, {8, false, 0}, {7, true, 0}, {99, false, 2451545}, {100, true, 0}, {100, false, -40}};
        for (const auto& c : cases) {
            std::vector<ProcessObservations> processes(2);
            for (int p = 0; p < 2; ++p) {
                for (int k = 0; k < c.points + p; ++k) {
                    const double t = c.origin + 0.7 * k + 0.3 * std::sin(7.1 * k * (p + 1));
                    processes[p].times.push_back(t);
                    processes[p].values.push_back(std::sin(0.9 * (t - c.origin) + p) + 0.3 * std::sin(5.3 * k * k));
                    if (c.weighted) processes[p].weights.push_back(1 + 0.5 * std::cos(3.3 * k));
                }
            }
            const ProjectedObjective inOrder(processes), packed(processes, GridSums::Packed);
            // The periodogram's spacing, twenty points a lobe.
            const double step = 2 * std::numbers::pi / inOrder.timeSpan() / 20;
            constexpr int kCount = 600;
            const std::vector<double> plain = inOrder.onGrid(step, step, kCount), paired = packed.onGrid(step, step, kCount);
            for (int i = 0; i < kCount; ++i) {
                // Within 1e-9 of the exact measure, or no farther from it than the point-by-point sums.
                const double exact = inOrder.precise(step * (i + 1));
                ASSERT_NEAR(paired[i], exact, std::max(1e-9, 2 * std::fabs(plain[i] - exact))) << c.points << " points at " << i;
            }
            const std::vector<double> firsts{0.05, 1.3, 0.05 + step * 0.5};
            for (const ProjectedObjective* g : {&inOrder, &packed}) {
                const std::vector<std::vector<double>> grids = g->onGrids(firsts, step / 8, 300);
                for (std::size_t j = 0; j < firsts.size(); ++j) EXPECT_EQ(grids[j], g->onGrid(firsts[j], step / 8, 300)) << c.points;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
