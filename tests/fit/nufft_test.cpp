#include "fit/nufft.h"
#include "fit/projected.h"
#include "fit/vector_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace velmora {
namespace {

struct Points {
    std::vector<double> t, y, w;
};

// Uneven times over [origin, origin + span), values of a noisy sine, weights 1 or spread widely.
Points randomPoints(std::size_t n, double origin, double span, bool weighted, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    Points p;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = origin + span * unit(random);
        p.t.push_back(t);
        p.y.push_back(3 * std::sin(0.7 * t + 1) + unit(random) - 0.5);
        p.w.push_back(weighted ? 0.1 + 10 * unit(random) : 1.0);
    }
    return p;
}

TEST(Nufft, SumsMatchDirectSumsOnUnevenData) {
    struct Case {
        std::size_t points;
        int count;
        double origin;   // the sums are taken over times relative to the mean, as the fit does
        bool weighted;
        double b0;
    };
    const Case cases[] = {
        {50, 300, 0, false, 0.01},
        {1000, 1001, 0, false, 0.5},         // odd count
        {3000, 5000, 2451545.0, false, 0},   // far origin, grid from 0
        {2000, 4000, 0, true, 3.0},          // weights far from 1
        {500, 700000, 1.7e9, true, 0.1},     // more frequencies than one block holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.count << " frequencies");
        Points p = randomPoints(c.points, c.origin, 100, c.weighted, static_cast<unsigned>(c.points));
        double mean = 0;
        for (const double t : p.t) mean += t / static_cast<double>(p.t.size());
        for (double& t : p.t) t -= mean;
        const double step = 2 * std::numbers::pi / 100 / 20;
        const TrigonometricSums fast = trigonometricSumsFast(p.t, p.y, p.w, c.b0, step, c.count);
        ASSERT_EQ(fast.weight.size(), static_cast<std::size_t>(c.count));
        // The direct sums at a sample of the frequencies: the first, the last and every so many.
        const int stride = std::max(1, c.count / 400);
        double weights = 0, values = 0;
        for (std::size_t k = 0; k < p.t.size(); ++k) weights += p.w[k], values += p.w[k] * std::fabs(p.y[k]);
        std::vector<int> sampled{c.count - 1};
        for (int j = 0; j < c.count; j += stride) sampled.push_back(j);
        double latest = 0;
        for (const double t : p.t) latest = std::max(latest, std::fabs(t));
        for (const int j : sampled) {
            const TrigonometricSums direct = trigonometricSumsDirect(p.t, p.y, p.w, c.b0 + j * step, step, 1);
            // Both round angles as large as 2 B t at the grid's top: that alone parts them there.
            const double tolerance = 1e-12 + 8 * 0x1p-53 * 2 * (c.b0 + c.count * step) * latest;
            const auto at = static_cast<std::size_t>(j);
            ASSERT_LE(std::abs(fast.weight[at] - direct.weight[0]), tolerance * weights) << "at " << j;
            ASSERT_LE(std::abs(fast.value[at] - direct.value[0]), tolerance * values) << "at " << j;
            ASSERT_LE(std::abs(fast.doubled[at] - direct.doubled[0]), tolerance * weights) << "at " << j;
        }
    }
}

// The periodogram from the transform against the exact measure, unweighted, weighted, and with
// equal weights (which must be the unweighted measure itself).
TEST(Nufft, PeriodogramMatchesTheExactMeasure) {
    Points p = randomPoints(4000, 2451545.0, 400, true, 7);
    const ProcessObservations plain{p.t, p.y, {}};
    const ProcessObservations weighted{p.t, p.y, p.w};
    const ProcessObservations equal{p.t, p.y, std::vector<double>(p.t.size(), 0.25)};
    const double step = 2 * std::numbers::pi / 400 / 20;
    const int count = 40000;
    ASSERT_TRUE(nufftPays(p.t.size(), count));
    const ProjectedObjective gPlain({plain, plain}), gWeighted({weighted}), gEqual({equal, equal});
    const std::vector<double> dPlain = gPlain.onGrid(step, step, count);
    const std::vector<double> dWeighted = gWeighted.onGrid(step, step, count);
    const std::vector<double> dEqual = gEqual.onGrid(step, step, count);
    for (int j = 0; j < count; j += 97) {
        const double b = step + j * step;
        const auto at = static_cast<std::size_t>(j);
        ASSERT_NEAR(dPlain[at], gPlain.precise(b), 1e-9) << "at " << b;
        ASSERT_NEAR(dWeighted[at], gWeighted.precise(b), 1e-9) << "at " << b;
        ASSERT_NEAR(dEqual[at], dPlain[at], 1e-9) << "at " << b;
        ASSERT_NEAR(gEqual.precise(b), gPlain.precise(b), 1e-12) << "at " << b;
    }
}

// Processes of many points side by side (three transforms on two or more cores) add up in process
// order: the same bits as the processes' own periodograms summed one after another.
TEST(Nufft, ProcessesSideBySideAddInProcessOrder) {
    std::vector<ProcessObservations> processes;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Points p = randomPoints(3000, 100.0 * seed, 300, seed == 2, seed);
        processes.push_back({p.t, p.y, seed == 2 ? p.w : std::vector<double>{}});
    }
    const double step = 2 * std::numbers::pi / 400 / 20;
    const int count = 20000;
    const std::vector<double> together = ProjectedObjective(processes).onGrid(step, step, count);
    std::vector<std::vector<double>> alone;
    for (const ProcessObservations& process : processes) alone.push_back(ProjectedObjective({process}).onGrid(step, step, count));
    for (int j = 0; j < count; ++j) {
        const auto at = static_cast<std::size_t>(j);
        ASSERT_EQ(together[at], ((alone[0][at] + alone[1][at]) + alone[2][at]) / 3) << "at " << j;
    }
}

// Large processes on short grids (summed point by point along the grid) and near a frequency (sines
// turned by a series) agree with the exact measure and its slope; beyond the series' reach the
// exact values themselves are taken.
TEST(Nufft, ShortGridsAndTurnedSinesMatchTheExactMeasure) {
    const Points p = randomPoints(5001, 2451545.0, 400, false, 3);
    const Points q = randomPoints(800, 2451600.0, 300, true, 4);
    const ProjectedObjective g({ProcessObservations{p.t, p.y, {}}, ProcessObservations{q.t, q.y, q.w}});
    const double step = 2 * std::numbers::pi / 400 / 160;
    for (const double b0 : {0.01, 0.69, 3.1}) {
        const std::vector<double> grid = g.onGrid(b0, step, 40);
        for (int j = 0; j < 40; ++j) ASSERT_NEAR(grid[static_cast<std::size_t>(j)], g.precise(b0 + j * step), 1e-12);

        // Times reach 200 from their centre: turns up to 0.01 take the short series, up to 0.8 the
        // long one, and 0.05 away lies beyond the reach.
        // At every vector width the processor has; 5001 and 800 points leave part of a vector.
        const double reach = 4e-3;
        const VectorLanesRestored restored;
        for (const int lanes : {8, 4, 2}) {
            if (!useVectorLanes(lanes)) continue;
            NearFrequency near(g, b0, reach);
            for (const double offset : {0.0, 1e-9, -3e-7, 5e-5, -reach, 0.05}) {
                const ValueAndSlope turned = near(b0 + offset), exact = g.preciseWithSlope(b0 + offset);
                ASSERT_NEAR(turned.value, exact.value, 1e-13 * exact.value) << b0 << " + " << offset << ", " << lanes;
                ASSERT_NEAR(turned.slope, exact.slope, 1e-9 * (1 + std::fabs(exact.slope)))
                    << b0 << " + " << offset << ", " << lanes;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
