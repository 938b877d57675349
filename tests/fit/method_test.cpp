#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "data/dispersions.h"
#include "fit/periodogram.h"
#include "fit/search.h"

namespace velmora {
namespace {

AnalysisState fromPoints(const std::vector<std::vector<std::pair<double, double>>>& processes) {
    AnalysisState s;
    s.ProcessCount = static_cast<int>(processes.size());
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const auto& points = processes[static_cast<std::size_t>(p - 1)];
        s.PointCount(p) = static_cast<int>(points.size());
        for (int k = 1; k <= s.PointCount(p); ++k) {
            s.ObsTime(p, k) = points[static_cast<std::size_t>(k - 1)].first;
            s.ObsValue(p, k) = points[static_cast<std::size_t>(k - 1)].second;
        }
    }
    Dispersions(s);
    return s;
}

using Shape = double (*)(int p, int k);

AnalysisState sampled(int processes, int points, double (*time)(int p, int k), Shape value) {
    std::vector<std::vector<std::pair<double, double>>> data(static_cast<std::size_t>(processes));
    for (int p = 1; p <= processes; ++p) {
        for (int k = 1; k <= points; ++k) data[static_cast<std::size_t>(p - 1)].emplace_back(time(p, k), value(p, k));
    }
    return fromPoints(data);
}

// The cases the periodogram's global stage was built for: cycles where the search's draws rarely
// land (times in years or in seconds), exact aliases on whole-number steps, ties between exact
// fits, few points with valleys narrower than a lobe, a deeper floor above the band.
std::vector<std::pair<std::string, AnalysisState>> globalStageCases() {
    const auto monthly = [](double unit, double origin) {
        std::vector<std::vector<std::pair<double, double>>> points(1);
        for (int k = 1; k <= 96; ++k) {
            const double month = k - 1;
            points[0].emplace_back(origin + month * unit,
                                   12 + 7 * std::sin(6.283185307179586 * month / 12 + 0.4) + 1.5 * std::sin(3.7 * k * k));
        }
        return fromPoints(points);
    };
    std::vector<std::pair<std::string, AnalysisState>> cases;
    cases.emplace_back("months", monthly(1, 0));
    cases.emplace_back("years", monthly(1.0 / 12, 0));
    cases.emplace_back("seconds", monthly(2629800.0, 0));
    cases.emplace_back("julian days", monthly(30.4375, 2451545.0));
    cases.emplace_back("whole-number steps, two processes",
                       sampled(2, 40, [](int, int k) { return static_cast<double>(k); },
                               [](int p, int k) { return 3 + 2 * std::sin(0.5 * k + p) + 0.3 * std::sin(5.1 * k * k + p); }));
    cases.emplace_back("four points fit exactly twice", fromPoints({{{0, 1}, {1, 2}, {2.7, 0}, {4.1, 0.5}}}));
    cases.emplace_back("five points, a narrow valley",
                       fromPoints({{{0.16695288280956017, 1.7978167624552546},
                                    {0.3286080226379365, -1.2489275869102632},
                                    {0.5773289313777217, -0.8341825743784411},
                                    {1.6565986296724415, -0.10261793875546055},
                                    {1.8040469154677496, -1.786076536975731}}}));
    cases.emplace_back("triples with a cycle above the band",
                       sampled(1, 60,
                               [](int, int k) {
                                   const int i = k - 1;
                                   return 3 * (i / 3) + (i % 3 == 0 ? 0 : i % 3 == 1 ? 1.4 : 1.53) + 0.011 * std::sin(7.3 * i);
                               },
                               [](int, int k) { return 0.05 * std::sin(91.7 * (k - 1) * (k - 1)); }));
    cases.emplace_back("ten processes of uneven times",
                       sampled(10, 100, [](int p, int k) { return k + 0.37 * std::sin(13.1 * k * p); },
                               [](int p, int k) { return p + std::sin(0.83 * (k + 0.37 * std::sin(13.1 * k * p)) + p) + 0.4 * std::sin(7.7 * k * k); }));
    return cases;
}

TEST(PeriodogramFirst, ReachesTheAnswerOfTheSearchWithRefinementWithoutADraw) {
    for (auto& [name, data] : globalStageCases()) {
        SCOPED_TRACE(name);
        AnalysisState searched = data;
        Mt24RandomSource seed1(1);
        const FitOutcome search = MyBrain(searched, seed1);
        ASSERT_EQ(search.method, FitMethod::Search);

        AnalysisState first = data, second = data;
        Mt24RandomSource seed2(2), seed3(3);
        const FitOutcome outcome = MyBrain(first, seed2, {.method = FitMethod::Periodogram});
        MyBrain(second, seed3, {.method = FitMethod::Periodogram});
        ASSERT_EQ(outcome.method, FitMethod::Periodogram);
        EXPECT_TRUE(outcome.refined);
        // The same answer as the search and its refinement, never worse beyond rounding...
        EXPECT_NEAR(first.FitB, searched.FitB, 1e-9 * searched.FitB);
        EXPECT_LE(first.FitDeviation, searched.FitDeviation * (1 + 1e-12) + 1e-20);
        EXPECT_NEAR(first.FitDeviation, searched.FitDeviation, 1e-11 * searched.FitDeviation + 1e-20);
        // ... and the same alternatives. Brent's search on the values places a flat floor only to
        // about 1e-8 (the measure is flat there to its rounding), and floors of nearly one depth may
        // swap places; a floor of a period longer than the data (a trend) has no place the data tell.
        const double span = timeSpan(data);
        ASSERT_EQ(outcome.assessment.alternatives.size(), search.assessment.alternatives.size());
        for (const Alternative& expected : search.assessment.alternatives) {
            if (expected.period > span) continue;
            const auto same = [&](const Alternative& a) {
                return std::fabs(a.B - expected.B) <= 1e-8 * expected.B &&
                       sameDeviation(a.deviation, expected.deviation);
            };
            EXPECT_TRUE(std::any_of(outcome.assessment.alternatives.begin(), outcome.assessment.alternatives.end(), same))
                << expected.B;
        }
        // ... and no draw decides it: another seed gives it to the last bit.
        EXPECT_EQ(first.FitB, second.FitB);
        EXPECT_EQ(first.FitDeviation, second.FitDeviation);
        for (int p = 1; p <= data.ProcessCount; ++p) EXPECT_EQ(first.FitC(p), second.FitC(p));
    }
}

// The periodogram-first fit finds its floors where the slope changes sign, a handful of turned
// evaluations each; they are Brent's floors on the values, as the search polishes them: the same
// valleys, the same depths to 1e-12 and places to 1e-7 of a lobe (Brent places a floor to about
// the root of the values' precision across the valley's width). The valley at the grid's first
// point, which runs on towards 0 (noise alone makes one), only has a depth to match: near 0 the
// columns grow too alike to separate and its place is rounding.
TEST(PeriodogramFirst, FloorsByTheirSlopeAreBrentsFloors) {
    constexpr auto time = [](int p, int k) { return k + 0.4 * std::sin(12.9898 * k + 78.233 * p); };
    const struct {
        const char* name;
        AnalysisState data;
        double band = 0;  // 0: the default
    } cases[] = {
        // On a short band the valley at the first grid point is among the lowest.
        {"noise alone",
         sampled(3, 60, time, [](int p, int k) { return std::sin(43758.5453 * std::sin(1.7 * k + p)); }), 0.15},
        {"a trend beside a sine", sampled(3, 60, time, [](int p, int k) {
             return 0.05 * k + std::sin(0.9 * k + p) + 0.3 * std::sin(43758.5453 * std::sin(1.7 * k + p));
         })},
        {"ten processes of uneven times", globalStageCases().back().second},
    };
    for (const auto& [name, data, band] : cases) {
        SCOPED_TRACE(name);
        const Periodogram periodogram = computePeriodogram(data, band, GridSums::Packed);
        const std::vector<PeriodogramMinimum> slope =
            periodogramMinima(data, periodogram, MinimumPlace::SlopeFloor, GridSums::Packed);
        const std::vector<PeriodogramMinimum> brent =
            periodogramMinima(data, periodogram, MinimumPlace::Floor, GridSums::Packed);
        ASSERT_EQ(slope.size(), brent.size());
        for (const PeriodogramMinimum& expected : brent) {
            const bool towardsZero = expected.B < 2 * periodogram.step;
            const auto same = [&](const PeriodogramMinimum& m) {
                const double depth = (towardsZero ? 1e-8 : 1e-12) * expected.deviation;
                const bool place = towardsZero ? m.B < 2 * periodogram.step
                                               : std::fabs(m.B - expected.B) <= 1e-7 * periodogram.lobe;
                return std::fabs(m.deviation - expected.deviation) <= depth && place;
            };
            EXPECT_TRUE(std::any_of(slope.begin(), slope.end(), same)) << expected.B << " " << expected.deviation;
        }
    }
}

// Where every process has many points the fit takes one coarse grid over the band and above it;
// the answer, its alternatives and a deeper floor above the band are those the band's fine grid
// and the separate look above it give.
TEST(PeriodogramFirst, OnManyPointsOneCoarseGridFindsWhatTheFineGridFinds) {
    constexpr auto time = [](int p, int k) { return k + 0.4 * std::sin(12.9898 * k + 78.233 * p); };
    struct Case {
        const char* name;
        int processes, points;
        double (*value)(int p, int k, double t);
        double above = 0;  // a sine there, which must be named first
    };
    const Case cases[] = {
        {"a sine in the band", 3, 400,
         [](int p, int k, double t) { return p + 0.8 * std::sin(0.731 * t + p) + std::sin(43758.5453 * std::sin(1.7 * k + 3.1 * p)); }},
        {"noise alone", 2, 300, [](int p, int k, double) { return std::sin(43758.5453 * std::sin(1.7 * k + 3.1 * p)); }},
        {"noise alone, thousands of valleys of nearly one depth", 1, 3000,
         [](int p, int k, double) { return std::sin(43758.5453 * std::sin(1.7 * k + 3.1 * p)); }},
        {"a strong sine above the band", 2, 500,
         [](int p, int k, double t) { return 3 * std::sin(9.37 * t + p) + std::sin(43758.5453 * std::sin(1.7 * k + 3.1 * p)); },
         9.37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisState coarse;
        coarse.ProcessCount = c.processes;
        coarse.sizeForProcesses(c.processes);
        for (int p = 1; p <= c.processes; ++p) {
            std::vector<double> times, values;
            for (int k = 1; k <= c.points; ++k) times.push_back(time(p, k)), values.push_back(c.value(p, k, time(p, k)));
            coarse.PointCount(p) = c.points;
            coarse.ObsTime.adoptRow(p, std::move(times));
            coarse.ObsValue.adoptRow(p, std::move(values));
        }
        Dispersions(coarse);
        AnalysisState fine = coarse;
        Mt24RandomSource seed1(1), seed2(1);
        const FitOutcome quick = MyBrain(coarse, seed1);
        const FitOutcome full = MyBrain(fine, seed2, {.finePeriodogram = true});
        ASSERT_EQ(quick.method, FitMethod::Periodogram);
        const double lobe = 2 * std::numbers::pi / timeSpan(fine);
        EXPECT_NEAR(quick.periodogram.step, lobe / kCoarseOversampling, 1e-12 * lobe);
        EXPECT_NEAR(full.periodogram.step, lobe / kPeriodogramOversampling, 1e-12 * lobe);
        EXPECT_NEAR(coarse.FitB, fine.FitB, 1e-9 * fine.FitB);
        EXPECT_NEAR(coarse.FitDeviation, fine.FitDeviation, 1e-12 * fine.FitDeviation);
        // Every alternative listed: the coarse grid polishes only the valleys that could hold them.
        ASSERT_FALSE(full.assessment.alternatives.empty());
        ASSERT_EQ(quick.assessment.alternatives.size(), full.assessment.alternatives.size());
        for (std::size_t i = 0; i < full.assessment.alternatives.size(); ++i) {
            const Alternative& expected = full.assessment.alternatives[i];
            EXPECT_NEAR(quick.assessment.alternatives[i].B, expected.B, 1e-9 * expected.B) << i;
            EXPECT_NEAR(quick.assessment.alternatives[i].deviation, expected.deviation, 1e-12 * expected.deviation) << i;
        }
        ASSERT_EQ(quick.assessment.warnings.size(), full.assessment.warnings.size());
        for (std::size_t i = 0; i < full.assessment.warnings.size(); ++i) {
            EXPECT_EQ(quick.assessment.warnings[i].code, full.assessment.warnings[i].code);
        }
        if (c.above > 0) {
            EXPECT_NEAR(quick.assessment.alternatives[0].B, c.above, 1e-3);
        }
    }
}

TEST(PeriodogramFirst, TheSearchRunsByDefaultWhereItCanTakeTheData) {
    const AnalysisState small = fromPoints({{{0, 1}, {1, 2}, {2.7, 0}, {4.1, 0.5}}});
    EXPECT_EQ(methodFor(small, {}), FitMethod::Search);
    EXPECT_EQ(methodFor(small, {.method = FitMethod::Periodogram}), FitMethod::Periodogram);
}

}  // namespace
}  // namespace velmora
