#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "fit/fit_cases.h"
#include "fit/grid_reference.h"
#include "fit/measures.h"
#include "fit/periodogram.h"
#include "fit/refine.h"
#include "fit/search.h"
#include "core/turns.h"

namespace velmora {
namespace {

struct ExactCase {
    int processes, minPoints, maxPoints;
    double minB, maxB;
    std::uint64_t seed;
};

TEST(Refinement, ExactSinusoidsAreRecovered) {
    const ExactCase cases[] = {
        {1, 5, 5, 0.05, 0.3, 1},   {1, 100, 100, 1.5, 2, 2}, {2, 5, 24, 0.3, 1, 3},
        {3, 10, 60, 0.05, 2, 4},   {5, 5, 10, 0.5, 1.5, 5},  {10, 100, 100, 0.05, 2, 6},
        {10, 5, 100, 0.05, 2, 7},  {4, 20, 40, 1.8, 2, 8},
    };
    for (const ExactCase& c : cases) {
        AnalysisState s;
        testing::SinusoidSet shape{c.processes, c.minPoints, c.maxPoints, c.minB, c.maxB, 20, 0};
        const testing::TrueFit truth = testing::generate(s, shape, c.seed);
        Mt24RandomSource random(c.seed);
        const FitOutcome outcome = MyBrain(s, random);
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << " B " << truth.B);
        EXPECT_TRUE(outcome.refined);
        EXPECT_LT(s.FitDeviation, 1e-9);
        EXPECT_NEAR(s.FitB, truth.B, 1e-6 * truth.B);
        EXPECT_EQ(s.FitDeviation, s.BestDeviation);
    }
}

TEST(Refinement, NoisyDataReachTheGridOptimum) {
    int hits = 0;
    const int cases = 12;
    for (int seed = 1; seed <= cases; ++seed) {
        AnalysisState s;
        testing::generateDemo(s, static_cast<std::uint64_t>(seed) + 1000);
        Mt24RandomSource random(static_cast<std::uint64_t>(seed));
        MyBrain(s, random);
        const double reference = testing::gridBestDeviation(s, 4, 4000);
        if (s.FitDeviation <= reference * (1 + 1e-6)) ++hits;
    }
    EXPECT_GE(hits, cases - 1);
}

TEST(Refinement, KeptValuesScoreAsReportedAndBestFollowsFit) {
    AnalysisState s;
    testing::SinusoidSet shape;
    shape.processes = 3;
    testing::generate(s, shape, 30);
    Mt24RandomSource random(3);
    MyBrain(s, random, {.refine = false});
    const double searched = s.FitDeviation;
    // The search's own result, before normalisation, as the refinement would receive it.
    AnalysisState before = s;
    for (int p = 1; p <= s.ProcessCount; ++p) before.FitM(p) = s.BestM(p), before.FitA(p) = s.BestA(p), before.FitC(p) = s.BestC(p);
    before.FitB = s.BestB;
    ASSERT_TRUE(refineFit(before));
    EXPECT_LT(before.FitDeviation, searched);
    EXPECT_EQ(before.FitDeviation, GeneralOtnOtkl(before));
    EXPECT_EQ(before.BestDeviation, before.FitDeviation);
    EXPECT_EQ(before.BestB, before.FitB);
    EXPECT_EQ(before.BestC(2), before.FitC(2));
}

// The text shows the Fit values; the deviation beside them must be what they score, and the
// refinement is kept only when that is lower than what the search's own values score as shown.
void expectShownValuesScoreAsReported(AnalysisState& s, std::uint64_t seed) {
    Mt24RandomSource random(seed);
    AnalysisState unrefined = s;
    MyBrain(unrefined, random, {.refine = false});
    MyBrain(s, random);
    EXPECT_EQ(s.FitDeviation, GeneralOtnOtkl(s));
    EXPECT_EQ(s.BestDeviation, s.FitDeviation);
    EXPECT_LE(s.FitDeviation, GeneralOtnOtkl(unrefined));
    double sum = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        sum += OtnOtkl(s, p);
        EXPECT_GE(s.FitC(p), 0);
        EXPECT_LT(s.FitC(p), kFullTurn);
    }
    EXPECT_EQ(sum / s.ProcessCount, s.FitDeviation);
}

TEST(Refinement, ShownValuesScoreAsReportedWhateverTheTimeOrigin) {
    // Ordinary times, Julian days, Unix seconds and beyond: the phase that goes with a far time
    // origin is many turns, which must not cost it its accuracy.
    for (const double firstTime : {0.0, 2.46e6, 1.7e9, 5e10}) {
        for (const double noise : {0.0, 0.5}) {
            for (std::uint64_t seed = 1; seed <= 3; ++seed) {
                AnalysisState s;
                testing::SinusoidSet shape{2, 8, 30, 0.2, 1.5, 20, noise, firstTime};
                testing::generate(s, shape, seed + 50);
                SCOPED_TRACE(::testing::Message() << "times from " << firstTime << " noise " << noise
                                                  << " seed " << seed);
                expectShownValuesScoreAsReported(s, seed);
                if (noise == 0) {
                    EXPECT_LT(s.FitDeviation, 1e-6);
                }
            }
        }
    }
}

TEST(Refinement, FarTimeOriginKeepsTheRefinedPhase) {
    // Eight points of 3 + 2 sin(0.8 t + 1) at times 5e10 + 1.3 k: a phase handed over as
    // -b * 5e10 and stepped into range by the short turn constant would miss by whole radians.
    const double values[] = {4.682941969616, 4.783855094010, 3.123109871637, 1.340780289633,
                             1.197030574727, 2.833821194365, 4.634723969575, 4.821237743197};
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        AnalysisState s;
        s.ProcessCount = 1;
        s.PointCount(1) = 8;
        for (int k = 1; k <= 8; ++k) s.ObsTime(1, k) = 50000000000 + 1.3 * (k - 1), s.ObsValue(1, k) = values[k - 1];
        Dispersions(s);
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        expectShownValuesScoreAsReported(s, seed);
        EXPECT_LT(s.FitDeviation, 1e-9);
    }
}

// The phase of every process to 1e-8 at times near 1.7e9, against the least-squares fit at the
// fitted frequency worked in extended precision: there B * t is some 2.7e8 turns, and a turn's
// value short by a double's rounding would move every phase by several times 1e-8.
TEST(Refinement, PhasesAtAFarTimeOriginAreExact) {
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double is no wider than double";
    AnalysisState s;
    testing::SinusoidSet shape{3, 60, 60, 1.0, 1.0, 60, 0.3, 1.7e9};
    testing::generate(s, shape, 17);
    Mt24RandomSource random(2);
    MyBrain(s, random);
    const long double turn = 2 * std::numbers::pi_v<long double>;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        // Normal equations of x = m + a sin(B t) + c cos(B t); then C = atan2(c, a).
        long double g[3][4] = {};
        for (int k = 1; k <= s.PointCount(p); ++k) {
            const long double u = static_cast<long double>(s.FitB) * s.ObsTime(p, k);
            const long double row[4] = {1, std::sin(u), std::cos(u), s.ObsValue(p, k)};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 4; ++j) g[i][j] += row[i] * row[j];
        }
        for (int i = 0; i < 3; ++i) {  // Gauss-Jordan; the Gram matrix needs no pivoting
            for (int r = 0; r < 3; ++r) {
                if (r == i) continue;
                const long double f = g[r][i] / g[i][i];
                for (int j = 0; j < 4; ++j) g[r][j] -= f * g[i][j];
            }
        }
        const long double a = g[1][3] / g[1][1], c = g[2][3] / g[2][2];
        const long double phase = std::atan2(c, a);
        const double miss = static_cast<double>(std::remainder(s.FitC(p) - phase, turn));
        EXPECT_LT(std::fabs(miss), 1e-8) << "process " << p;
    }
}

// The refinement judges and hands back the shown form: positive frequency and amplitudes, phases
// within a turn, whatever signs it is given.
TEST(Refinement, MirroredParametersComeBackNormalised) {
    AnalysisState s;
    testing::SinusoidSet shape{2, 20, 30, 0.6, 0.6, 20, 0.3};
    testing::generate(s, shape, 9);
    Mt24RandomSource random(1);
    MyBrain(s, random);
    const AnalysisState fitted = s;
    s.FitB = -s.FitB;
    for (int p = 1; p <= s.ProcessCount; ++p) s.FitA(p) = -s.FitA(p), s.FitC(p) = -s.FitC(p);
    refineFit(s);
    EXPECT_NEAR(s.FitB, fitted.FitB, 1e-9 * fitted.FitB);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        SCOPED_TRACE(::testing::Message() << "process " << p);
        EXPECT_NEAR(s.FitA(p), fitted.FitA(p), 1e-9 * fitted.FitA(p));
        EXPECT_GE(s.FitC(p), 0);
        EXPECT_LT(s.FitC(p), kFullTurn);
    }
    EXPECT_EQ(s.FitDeviation, GeneralOtnOtkl(s));
}

// The refinement's polish of a valley is kept only where it does not score worse than the grid
// point it started from: so the reported fit is never worse than the periodogram's best grid
// point, which on exactly fittable data is an exact fit.
TEST(Refinement, PolishNeverScoresWorseThanTheGrid) {
    struct Small {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> processes;
    };
    const Small cases[] = {
        {"three points", {{{0, 0}, {1, 1}, {2, 0}}}},
        {"three uneven points", {{{0, 2}, {0.7, -1}, {3.1, 0.5}}}},
        {"four points of a sinusoid", {{{0, 1}, {1, 1.8414709848078965}, {2, 1.9092974268256817}, {3, 1.1411200080598671}}}},
        {"two processes of three", {{{0, 0}, {1, 1}, {2, 0}}, {{0, 5}, {1, 3}, {2, 4}}}},
    };
    for (const Small& c : cases) {
        AnalysisState s;
        s.ProcessCount = static_cast<int>(c.processes.size());
        for (int p = 1; p <= s.ProcessCount; ++p) {
            const auto& points = c.processes[p - 1];
            s.PointCount(p) = static_cast<int>(points.size());
            for (int k = 1; k <= s.PointCount(p); ++k) s.ObsTime(p, k) = points[k - 1].first, s.ObsValue(p, k) = points[k - 1].second;
        }
        Dispersions(s);
        const Periodogram grid = computePeriodogram(s);
        ASSERT_FALSE(grid.deviations.empty()) << c.name;
        const double gridBest = *std::min_element(grid.deviations.begin(), grid.deviations.end());
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            AnalysisState fitted = s;
            Mt24RandomSource random(seed);
            MyBrain(fitted, random);
            SCOPED_TRACE(::testing::Message() << c.name << " seed " << seed);
            EXPECT_LE(fitted.FitDeviation, gridBest + 1e-20);
        }
    }
}

TEST(Refinement, AnotherRestartsValleyWinsWhenItsFloorIsLower) {
    // Exact data at B = 0.5; the "best" restart stopped in another valley, at B = 1.3, while a
    // restart with a higher deviation stopped near the true frequency.
    AnalysisState s;
    testing::SinusoidSet shape{2, 30, 30, 0.5, 0.5, 20, 0};
    testing::generate(s, shape, 41);
    Dispersions(s);
    for (int p = 1; p <= s.ProcessCount; ++p) s.FitM(p) = s.FitA(p) = s.FitC(p) = 0;
    s.FitB = 1.3;
    s.FitDeviation = GeneralOtnOtkl(s);

    RestartEnd nearTruth;
    nearTruth.B = -0.5003;  // the search's sign does not matter
    nearTruth.deviation = s.FitDeviation + 0.1;
    const RestartEnd sameValley{.B = 1.31, .deviation = s.FitDeviation + 0.01};

    AnalysisState alone = s;
    refineFit(alone);
    EXPECT_GT(alone.FitDeviation, 1e-3);  // one lobe around 1.3 does not reach 0.5

    const RestartEnd others[] = {sameValley, nearTruth};
    ASSERT_TRUE(refineFit(s, others));
    EXPECT_LT(s.FitDeviation, 1e-9);
    EXPECT_NEAR(s.FitB, 0.5, 1e-7);
    EXPECT_EQ(s.FitDeviation, GeneralOtnOtkl(s));
}

TEST(Refinement, DegenerateDataNeverFail) {
    // Two points per process (rank-deficient) and all times equal (the frequency is free).
    AnalysisState s;
    s.ProcessCount = 2;
    s.PointCount(1) = 2, s.PointCount(2) = 2;
    s.ObsTime(1, 1) = 0, s.ObsValue(1, 1) = 1, s.ObsTime(1, 2) = 1, s.ObsValue(1, 2) = 3;
    s.ObsTime(2, 1) = 0, s.ObsValue(2, 1) = 5, s.ObsTime(2, 2) = 1, s.ObsValue(2, 2) = 4;
    Dispersions(s);
    Mt24RandomSource random(2);
    MyBrain(s, random);
    EXPECT_TRUE(std::isfinite(s.FitDeviation));
    EXPECT_LT(s.FitDeviation, 1e-9);

    for (int k = 1; k <= 2; ++k) s.ObsTime(1, k) = s.ObsTime(2, k) = 3;
    MyBrain(s, random);
    EXPECT_TRUE(std::isfinite(s.FitDeviation));
    EXPECT_GE(s.FitB, 0);
}

}  // namespace
}  // namespace velmora
