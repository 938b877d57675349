#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "core/turns.h"
#include "data/dispersions.h"
#include "fit/periodogram.h"
#include "fit/projected.h"
#include "fit/search.h"
#include "report/result_text.h"

namespace velmora {
namespace {

const FitWarning* warningOf(const FitOutcome& outcome, const std::string& code) {
    for (const FitWarning& w : outcome.assessment.warnings) {
        if (w.code == code) return &w;
    }
    return nullptr;
}

// Triples of times, 1.4 and 0.13 and 1.47 apart: the median step puts the band's edge at
// pi / 1.4 = 2.24, while the close pairs resolve a cycle at B = 5 above it.
AnalysisState fastCycleOnTriples() {
    AnalysisState s;
    s.ProcessCount = 1;
    s.PointCount(1) = 60;
    for (int k = 0; k < 60; ++k) {
        const double t = 3 * (k / 3) + (k % 3 == 0 ? 0 : k % 3 == 1 ? 1.4 : 1.53) + 0.011 * std::sin(7.3 * k);
        s.ObsTime(1, k + 1) = t;
        s.ObsValue(1, k + 1) = 2 + std::sin(5 * t + 0.4) + 0.05 * std::sin(91.7 * k * k);
    }
    Dispersions(s);
    return s;
}

TEST(SearchedBand, TheAnswerStaysInTheBandAndADeeperFloorAboveIsNamed) {
    const AnalysisState data = fastCycleOnTriples();
    const double band = defaultMaxFrequency(data);
    ASSERT_LT(band, 5.0);
    double firstB = 0;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        AnalysisState s = data;
        Mt24RandomSource random(seed);
        const FitOutcome outcome = MyBrain(s, random);
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        EXPECT_GT(s.FitB, 0);
        EXPECT_LE(s.FitB, band);
        if (seed == 1) firstB = s.FitB;
        EXPECT_EQ(s.FitB, firstB);
        const FitWarning* beyond = warningOf(outcome, "beyond-band");
        ASSERT_NE(beyond, nullptr);
        EXPECT_THAT(warningText(*beyond), ::testing::HasSubstr("--max-frequency"));
        ASSERT_EQ(beyond->values.size(), 2u);
        EXPECT_NEAR(beyond->values[0], 5, 0.01);
        const Alternative& first = outcome.assessment.alternatives.at(0);
        EXPECT_EQ(first.B, beyond->values[0]);
        EXPECT_LT(first.deviation, s.FitDeviation);
        EXPECT_FALSE(warningOf(outcome, "close-alternative") &&
                     warningOf(outcome, "close-alternative")->values.at(0) == first.B);
    }
    // Asked to search that far, the fit finds it and has nothing beyond to name.
    AnalysisState s = data;
    Mt24RandomSource random(1);
    const FitOutcome outcome = MyBrain(s, random, {.maxFrequency = 10});
    EXPECT_NEAR(s.FitB, 5, 0.01);
    EXPECT_EQ(warningOf(outcome, "beyond-band"), nullptr);
}

// Times written to a few decimals, as a file holds them.
double written(double t, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, t);
    return std::strtod(text, nullptr);
}

TEST(ExactAliases, FoundAndResolvedToTheLowestAtRealTimeOrigins) {
    // Two processes on a step of 0.1 day with different starts, written as a file would hold them:
    // Julian days, Unix seconds and decimal years are multiples of the step only to their decimals.
    struct Origin {
        const char* name;
        double origin, unit;
        int decimals;
        double maxFrequency;
    };
    const Origin origins[] = {
        {"days from 0", 0, 1, 6, 0},
        {"Julian days", 2451545, 1, 6, 0},
        {"Unix seconds", 1.7e9, 86400, 1, 0},
        {"decimal years", 2000, 1 / 365.25, 9, 0},
        {"Julian days, band past the lattice's", 2451545, 1, 6, 200},
    };
    for (const Origin& o : origins) {
        AnalysisState s;
        s.ProcessCount = 2;
        for (int p = 1; p <= 2; ++p) {
            s.PointCount(p) = 50;
            for (int k = 1; k <= 50; ++k) {
                const double day = 0.1 * (k + 7 * p);
                s.ObsTime(p, k) = written(o.origin + day * o.unit, o.decimals);
                s.ObsValue(p, k) = written(3 + 2 * std::sin(21 * day + p) + 0.3 * std::sin(5.1 * k * k + p), 6);
            }
        }
        Dispersions(s);
        const double step = 0.1 * o.unit, lowestB = 21 / o.unit;
        for (std::uint64_t seed = 1; seed <= 2; ++seed) {
            AnalysisState fitted = s;
            Mt24RandomSource random(seed);
            const FitOutcome outcome = MyBrain(fitted, random, {.maxFrequency = o.maxFrequency / o.unit});
            SCOPED_TRACE(::testing::Message() << o.name << " seed " << seed);
            EXPECT_NEAR(fitted.FitB, lowestB, 1e-3 * lowestB);
            EXPECT_NE(warningOf(outcome, "alias"), nullptr);
            int aliases = 0;
            for (const Alternative& alt : outcome.assessment.alternatives) {
                const double turns = alt.B * step / kTrueFullTurn;
                const bool isAlias = std::fabs(turns - std::nearbyint(turns) - fitted.FitB * step / kTrueFullTurn) < 1e-3 ||
                                     std::fabs(turns - std::nearbyint(turns) + fitted.FitB * step / kTrueFullTurn) < 1e-3;
                EXPECT_EQ(alt.alias, isAlias) << alt.B;
                aliases += alt.alias;
            }
            EXPECT_GE(aliases, 1);
        }
    }
}

TEST(SmallProcesses, TheAnswerIsNeverWorseThanThePeriodogramsBestFloor) {
    const std::vector<std::vector<std::array<double, 2>>> sets = {
        // Five points: the deepest valley is far narrower than a lobe, and restarts stop beside it.
        {{0.16695288280956017, 1.7978167624552546}, {0.3286080226379365, -1.2489275869102632},
         {0.5773289313777217, -0.8341825743784411}, {1.6565986296724415, -0.10261793875546055},
         {1.8040469154677496, -1.786076536975731}},
        // Four points: a start's valley runs beyond the band to a far deeper floor, which must not
        // make the band's own valleys look hopeless.
        {{0, 1}, {0.8, 2}, {2.7, 0}, {3.9, 2.5}},
    };
    for (const auto& points : sets) {
        AnalysisState s;
        s.ProcessCount = 1;
        s.PointCount(1) = static_cast<int>(points.size());
        for (int k = 1; k <= s.PointCount(1); ++k) s.ObsTime(1, k) = points[k - 1][0], s.ObsValue(1, k) = points[k - 1][1];
        Dispersions(s);
        const std::vector<PeriodogramMinimum> minima = periodogramMinima(s, computePeriodogram(s));
        ASSERT_FALSE(minima.empty());
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            AnalysisState fitted = s;
            Mt24RandomSource random(seed);
            MyBrain(fitted, random);
            SCOPED_TRACE(::testing::Message() << points.size() << " points, seed " << seed);
            EXPECT_LE(ProjectedObjective(fitted).precise(fitted.FitB), minima.front().deviation * (1 + 1e-9));
        }
    }
}

TEST(SmallProcesses, AWithheldSigmaNamesItsReason) {
    const struct {
        int processes, points;
        SigmaWithheld reason;
    } rows[] = {{1, 4, SigmaWithheld::FewDegreesOfFreedom}, {1, 3, SigmaWithheld::FewPoints},
                {2, 4, SigmaWithheld::None}, {1, 5, SigmaWithheld::None}};
    for (const auto& row : rows) {
        AnalysisState s;
        s.ProcessCount = row.processes;
        for (int p = 1; p <= row.processes; ++p) {
            s.PointCount(p) = row.points;
            for (int k = 1; k <= row.points; ++k) s.ObsTime(p, k) = 0.7 * k + 0.1 * k * k, s.ObsValue(p, k) = std::sin(1.3 * k * k + p);
        }
        Dispersions(s);
        Mt24RandomSource random(1);
        const FitOutcome outcome = MyBrain(s, random);
        SCOPED_TRACE(::testing::Message() << row.processes << " x " << row.points);
        EXPECT_EQ(outcome.assessment.sigma.withheld[1], row.reason);
        EXPECT_EQ(outcome.assessment.sigma.noiseKnown[1], row.reason == SigmaWithheld::None);
        EXPECT_DOUBLE_EQ(outcome.assessment.sigma.degreesOfFreedom[1], row.points - 3 - 1.0 / row.processes);
    }
}

TEST(Lattices, TimesRoundedAsCoarselyAsTheirJitterShowNone) {
    // Decimal years near 1.7e9 are doubles 2.4e-7 apart: evenly spaced times still show their step,
    // times jittered by a tenth of it do not.
    struct Row {
        const char* name;
        double jitter;
        bool lattice;
    } rows[] = {{"even", 0, true}, {"jittered", 0.1, false}};
    const double step = 0.25 / 365.25;
    for (const Row& row : rows) {
        AnalysisState s;
        s.ProcessCount = 2;
        for (int p = 1; p <= 2; ++p) {
            s.PointCount(p) = 40;
            for (int k = 1; k <= 40; ++k) {
                s.ObsTime(p, k) = written(1.7e9 + step * (k + 3 * p + row.jitter * std::sin(17.3 * k * p)), 9);
                s.ObsValue(p, k) = std::sin(0.3 * k + p);
            }
        }
        SCOPED_TRACE(row.name);
        if (row.lattice) EXPECT_NEAR(latticeStep(s), step, 1e-3 * step);
        else EXPECT_EQ(latticeStep(s), 0);
    }
}

TEST(ExactMeasure, AColumnThatVanishesToRoundingIsAbsent) {
    // Evenly spaced times at B * step = pi: sin(B t) and cos(B t) are one alternating column, and
    // the measure is that of the fit by a level and +-1 alone.
    for (const int n : {4, 7, 20}) {
        for (const double origin : {0.0, 2451545.0}) {
            AnalysisState s;
            s.ProcessCount = 1;
            s.PointCount(1) = n;
            for (int k = 1; k <= n; ++k) {
                s.ObsTime(1, k) = origin + 1.7 * k;
                s.ObsValue(1, k) = std::sin(2.1 * k * k) + 0.3 * k;
            }
            Dispersions(s);
            double mean = 0, alternating = 0, squares = 0, cross = 0;
            for (int k = 1; k <= n; ++k) mean += s.ObsValue(1, k) / n, alternating += (k % 2 ? 1.0 : -1.0) / n;
            for (int k = 1; k <= n; ++k) {
                const double y = s.ObsValue(1, k) - mean, a = (k % 2 ? 1.0 : -1.0) - alternating;
                squares += y * y, cross += y * a;
            }
            double alternatingSquares = 0;
            for (int k = 1; k <= n; ++k) alternatingSquares += std::pow((k % 2 ? 1.0 : -1.0) - alternating, 2);
            const double expected = (squares - cross * cross / alternatingSquares) / n / s.Dispersion(1);
            SCOPED_TRACE(::testing::Message() << n << " points from " << origin);
            EXPECT_NEAR(ProjectedObjective(s).precise(std::numbers::pi / 1.7), expected, 1e-9 * expected);
        }
    }
}

TEST(Alternatives, EachIsTheExactFloorOfItsValleyScoredAtItsOwnB) {
    // Aliases at a far origin, a deeper floor above the band, and a process of five points.
    std::vector<AnalysisState> cases{fastCycleOnTriples()};
    const struct {
        double origin, unit;
        int decimals;
    } lattices[] = {{2451545, 1, 6}, {2000, 1 / 365.25, 9}, {1.7e9, 86400, 1}, {1.7e9, 1 / 365.25, 9}};
    for (const auto& l : lattices) {
        AnalysisState s;
        s.ProcessCount = 2;
        for (int p = 1; p <= 2; ++p) {
            s.PointCount(p) = 50;
            for (int k = 1; k <= 50; ++k) {
                const double day = 0.1 * (k + 7 * p);
                s.ObsTime(p, k) = written(l.origin + day * l.unit, l.decimals);
                s.ObsValue(p, k) = written(3 + 2 * std::sin(21 * day + p) + 0.3 * std::sin(5.1 * k * k + p), 6);
            }
        }
        Dispersions(s);
        cases.push_back(s);
    }
    // Processes of four and five points: valleys far narrower than a lobe, several in one cell.
    AnalysisState few;
    few.ProcessCount = 3;
    for (int p = 1; p <= 3; ++p) {
        few.PointCount(p) = 3 + p;
        for (int k = 1; k <= 3 + p; ++k) {
            const double t = 40 * p + 9.7 * k + 3 * std::sin(11.3 * k * p);
            few.ObsTime(p, k) = t;
            few.ObsValue(p, k) = std::sin(0.8 * t + p) + 0.2 * std::sin(5.3 * k * k);
        }
    }
    Dispersions(few);
    cases.push_back(few);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        AnalysisState s = cases[i];
        Mt24RandomSource random(1);
        const FitOutcome outcome = MyBrain(s, random);
        const ProjectedObjective g(s);
        const double lobe = kTrueFullTurn / timeSpan(s);
        ASSERT_FALSE(outcome.assessment.alternatives.empty());
        for (const Alternative& alt : outcome.assessment.alternatives) {
            SCOPED_TRACE(::testing::Message() << "case " << i << " B " << alt.B);
            const double at = g.precise(alt.B);
            EXPECT_NEAR(alt.deviation, at, 1e-12 * at);
            const double h = 1e-4 * std::min(lobe, alt.B);
            EXPECT_GE(g.precise(alt.B - h), at * (1 - 1e-10));
            EXPECT_GE(g.precise(alt.B + h), at * (1 - 1e-10));
        }
    }
}

TEST(LongPeriods, TheTimeUnitAndTheSeedDoNotChooseB) {
    // A curve with no turn in the data: the measure falls towards a parabola's as B falls, flat to
    // rounding far below a lobe.
    // Processes of four points beside one of thirty: each small one fits a parabola almost exactly.
    AnalysisState data;
    data.ProcessCount = 4;
    for (int p = 1; p <= 4; ++p) {
        data.PointCount(p) = p == 1 ? 80 : 4;
        for (int k = 1; k <= data.PointCount(p); ++k) {
            const double t = 0.37 * k * (p == 1 ? 1 : 20) + 0.05 * std::sin(3.1 * k * p);
            data.ObsTime(p, k) = t;
            data.ObsValue(p, k) = 0.02 * t * t * p + 0.05 * std::sin(7.7 * k * k + p);
        }
    }
    Dispersions(data);
    double first = 0;
    for (const double k : {1.0, 3.7, 86400.0}) {
        for (std::uint64_t seed = 1; seed <= 2; ++seed) {
            AnalysisState s = data;
            for (int p = 1; p <= 4; ++p) {
                for (int n = 1; n <= s.PointCount(p); ++n) s.ObsTime(p, n) *= k;
            }
            Mt24RandomSource random(seed);
            MyBrain(s, random);
            SCOPED_TRACE(::testing::Message() << "times x " << k << " seed " << seed);
            EXPECT_LT(s.FitB * k, kTrueFullTurn / timeSpan(data));
            if (first == 0) first = s.FitB * k;
            EXPECT_NEAR(s.FitB * k, first, 1e-8 * first);
        }
    }
}

}  // namespace
}  // namespace velmora
