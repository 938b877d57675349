#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/turns.h"
#include "data/dispersions.h"
#include "fit/fit_cases.h"
#include "fit/measures.h"
#include "fit/periodogram.h"
#include "fit/projected.h"
#include "fit/search.h"
#include "report/result_text.h"

namespace velmora {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Monthly values of a yearly cycle with noise, over eight years; times in months or in years.
AnalysisState monthlyCycle(double timeUnit, double origin = 0) {
    AnalysisState s;
    s.ProcessCount = 1;
    s.PointCount(1) = 96;
    for (int k = 1; k <= 96; ++k) {
        const double month = k - 1;
        s.ObsTime(1, k) = origin + month * timeUnit;
        s.ObsValue(1, k) = 12 + 7 * std::sin(kTwoPi * month / 12 + 0.4) + 1.5 * std::sin(3.7 * k * k);
    }
    Dispersions(s);
    return s;
}

TEST(GlobalStage, TheTimeUnitAndTheSeedDoNotChangeTheAnswer) {
    // The search's frequency draws rarely land near 2 pi (times in years) or near 1e-3 (times in
    // weeks of seconds); the periodogram finds the cycle wherever the unit puts it.
    AnalysisState months = monthlyCycle(1);
    Mt24RandomSource first(1);
    MyBrain(months, first);
    EXPECT_NEAR(kFullTurn / months.FitB, 12, 0.05);
    for (const double unit : {1.0 / 12, 2629800.0}) {
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            AnalysisState s = monthlyCycle(unit);
            Mt24RandomSource random(seed);
            MyBrain(s, random);
            SCOPED_TRACE(::testing::Message() << "unit " << unit << " seed " << seed);
            EXPECT_NEAR(s.FitB * unit, months.FitB, 1e-8 * months.FitB);
            EXPECT_NEAR(s.FitDeviation, months.FitDeviation, 1e-8 * months.FitDeviation);
        }
    }
}

TEST(GlobalStage, ExactAliasesResolveToTheLowestFrequency) {
    // Whole-number time steps: B, 2 pi - B and 2 pi + B fit alike; every seed prints the lowest,
    // and the result names the alias it set aside.
    AnalysisState base;
    testing::SinusoidSet shape{2, 40, 40, 0.5, 0.5, 1, 0.3};
    testing::generate(base, shape, 8);
    for (int p = 1; p <= base.ProcessCount; ++p) {
        for (int k = 1; k <= base.PointCount(p); ++k) {
            base.ObsTime(p, k) = k;
            base.ObsValue(p, k) = 3 + 2 * std::sin(0.5 * k + p) + 0.3 * std::sin(5.1 * k * k + p);
        }
    }
    Dispersions(base);
    double firstB = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        AnalysisState s = base;
        Mt24RandomSource random(seed);
        const FitOutcome outcome = MyBrain(s, random);
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        EXPECT_LT(s.FitB, 3.1415926535);
        if (seed == 1) firstB = s.FitB;
        EXPECT_NEAR(s.FitB, firstB, 1e-10 * firstB);
        ASSERT_FALSE(outcome.assessment.alternatives.empty());
        bool namedAlias = false;
        for (const Alternative& alt : outcome.assessment.alternatives) {
            if (alt.alias) namedAlias = std::fabs(alt.B - (kTwoPi - s.FitB)) < 1e-9 || std::fabs(alt.B - (kTwoPi + s.FitB)) < 1e-9;
        }
        EXPECT_TRUE(namedAlias);
        EXPECT_EQ(outcome.assessment.warnings.at(0).code, "alias");
        // An alias fits exactly as well: it is named as one, never as a close alternative.
        for (const FitWarning& w : outcome.assessment.warnings) {
            if (w.code != "close-alternative") continue;
            for (const Alternative& alt : outcome.assessment.alternatives) {
                if (alt.alias) {
                    EXPECT_NE(w.values.at(0), alt.B);
                }
            }
        }
    }
}

TEST(GlobalStage, TiesBetweenExactFitsResolveToTheLowestFrequency) {
    // Three points fit exactly at every frequency; these four at B = 1.425 and 2.203 alike. No seed
    // may choose among the tied valleys differently, and none named beside the answer lies below it.
    const std::vector<std::vector<std::pair<double, double>>> sets = {
        {{0, 1}, {1, 2}, {2.7, 0}},
        {{0, 1}, {1, 2}, {2.7, 0}, {4.1, 0.5}},
    };
    for (const auto& points : sets) {
        AnalysisState base;
        base.ProcessCount = 1;
        base.PointCount(1) = static_cast<int>(points.size());
        for (int k = 1; k <= base.PointCount(1); ++k) base.ObsTime(1, k) = points[k - 1].first, base.ObsValue(1, k) = points[k - 1].second;
        Dispersions(base);
        double firstB = 0;
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            AnalysisState s = base;
            Mt24RandomSource random(seed);
            const FitOutcome outcome = MyBrain(s, random);
            SCOPED_TRACE(::testing::Message() << points.size() << " points, seed " << seed);
            ASSERT_LT(s.FitDeviation, 1e-20);
            if (seed == 1) firstB = s.FitB;
            EXPECT_EQ(s.FitB, firstB);
            int tied = 0;
            for (const Alternative& alt : outcome.assessment.alternatives) {
                if (!sameDeviation(alt.deviation, s.FitDeviation)) continue;
                ++tied;
                EXPECT_GT(alt.B, s.FitB);
            }
            EXPECT_GE(tied, 1);
        }
    }
}

TEST(Periodogram, GridReachesPiOverTheMedianStepAndMatchesFreshEvaluation) {
    AnalysisState s;
    testing::SinusoidSet shape{3, 30, 60, 0.2, 2, 50, 0.5, 1.7e9};
    testing::generate(s, shape, 5);
    const double upper = defaultMaxFrequency(s);
    const Periodogram periodogram = computePeriodogram(s);
    ASSERT_GT(periodogram.frequencies.size(), 100u);
    EXPECT_GE(periodogram.frequencies.back(), upper);
    EXPECT_LE(periodogram.step, periodogram.lobe / 10 * (1 + 1e-12));
    // Sines carried along the grid by rotations agree with fresh ones.
    const ProjectedObjective g(s);
    for (std::size_t i = 0; i < periodogram.frequencies.size(); i += 97) {
        EXPECT_NEAR(periodogram.deviations[i], g.precise(periodogram.frequencies[i]), 1e-9);
    }
    // A limit of its own.
    const Periodogram narrow = computePeriodogram(s, 0.5);
    EXPECT_NEAR(narrow.frequencies.back(), 0.5, narrow.step);
}

// With one process the sandwich reduces to the textbook covariance sigma^2 (J'J)^-1, sigma^2 the
// residual squares over N - 4.
TEST(Uncertainty, OneProcessGivesTheTextbookCovariance) {
    AnalysisState s;
    testing::SinusoidSet shape{1, 50, 50, 0.6, 0.6, 30, 0.4};
    testing::generate(s, shape, 12);
    Mt24RandomSource random(1);
    const FitOutcome outcome = MyBrain(s, random);
    const int n = s.PointCount(1);
    Eigen::MatrixXd jacobian(n, 4);
    double squares = 0;
    for (int k = 1; k <= n; ++k) {
        const double t = s.ObsTime(1, k), u = s.FitB * t + s.FitC(1);
        jacobian.row(k - 1) << s.FitA(1) * t * std::cos(u), 1, std::sin(u), s.FitA(1) * std::cos(u);
        const double r = s.ObsValue(1, k) - s.FitM(1) - s.FitA(1) * std::sin(u);
        squares += r * r;
    }
    const Eigen::MatrixXd covariance = (jacobian.transpose() * jacobian).inverse() * (squares / (n - 4));
    const FitUncertainty& u = outcome.assessment.sigma;
    ASSERT_TRUE(u.B && u.M[1] && u.A[1] && u.C[1] && u.period);
    EXPECT_NEAR(*u.B, std::sqrt(covariance(0, 0)), 1e-6 * *u.B);
    EXPECT_NEAR(*u.M[1], std::sqrt(covariance(1, 1)), 1e-6 * *u.M[1]);
    EXPECT_NEAR(*u.A[1], std::sqrt(covariance(2, 2)), 1e-6 * *u.A[1]);
    EXPECT_NEAR(*u.C[1], std::sqrt(covariance(3, 3)), 1e-6 * *u.C[1]);
    EXPECT_NEAR(*u.period, kFullTurn / (s.FitB * s.FitB) * *u.B, 1e-12 * *u.period);
    // The phase at the centre time: var(C) + t0^2 var(B) + 2 t0 cov(B, C); one process's noise alone,
    // so every error has its N - 4 degrees of freedom.
    const double t0 = u.centreTime[1];
    ASSERT_TRUE(u.CCentre[1]);
    EXPECT_NEAR(*u.CCentre[1], std::sqrt(covariance(3, 3) + t0 * t0 * covariance(0, 0) + 2 * t0 * covariance(0, 3)),
                1e-6 * *u.CCentre[1]);
    for (const double degrees : {u.frequencyDegreesOfFreedom, u.freedomM[1], u.freedomA[1], u.freedomC[1], u.freedomCCentre[1]})
        EXPECT_NEAR(degrees, n - 4, 1e-9);
}

// Errors that mix the processes' noise count their degrees of freedom together: two copies of one
// process give the frequency twice the degrees of a copy, while a level keeps about its own.
TEST(Uncertainty, TheFrequencyPoolsTheProcessesDegreesOfFreedom) {
    AnalysisState s;
    testing::generate(s, testing::SinusoidSet{1, 12, 12, 0.6, 0.6, 20, 0.3}, 3);
    s.ProcessCount = 2;
    s.PointCount(2) = s.PointCount(1);
    for (int k = 1; k <= s.PointCount(1); ++k) s.ObsTime(2, k) = s.ObsTime(1, k), s.ObsValue(2, k) = s.ObsValue(1, k);
    s.Dispersion(2) = s.Dispersion(1);
    Mt24RandomSource random(1);
    const FitUncertainty u = MyBrain(s, random).assessment.sigma;
    const double own = 12 - 3 - 0.5;
    EXPECT_NEAR(u.frequencyDegreesOfFreedom, 2 * own, 1e-6);
    for (const int p : {1, 2}) {
        EXPECT_NEAR(u.freedomM[p], own, 0.05 * own);
        EXPECT_LE(u.freedomM[p], 2 * own + 1e-9);
        EXPECT_GE(u.freedomM[p], own - 1e-9);
    }
}

// The same data with the clock started long before: C's error is B's error times that distance,
// the phase at the data's own centre keeps the error, value and centre it had.
TEST(Uncertainty, AFarOriginLeavesThePhaseAtTheCentreAsSureAsBefore) {
    AnalysisState near;
    testing::generate(near, testing::SinusoidSet{1, 40, 40, 0.6, 0.6, 30, 0.3}, 5);
    AnalysisState far = near;
    constexpr double kOrigin = 2451545;
    for (int k = 1; k <= far.PointCount(1); ++k) far.ObsTime(1, k) += kOrigin;
    Mt24RandomSource nearRandom(1), farRandom(1);
    const FitUncertainty u = MyBrain(near, nearRandom).assessment.sigma;
    const FitUncertainty v = MyBrain(far, farRandom).assessment.sigma;
    ASSERT_NEAR(far.FitB, near.FitB, 1e-7 * near.FitB);
    ASSERT_TRUE(u.C[1] && u.CCentre[1] && v.C[1] && v.CCentre[1]);
    EXPECT_GT(*v.C[1], kFullTurn);  // meaningless: the phase is unknown modulo a turn
    EXPECT_GT(*v.C[1], 1e3 * *v.CCentre[1]);
    EXPECT_NEAR(*v.CCentre[1], *u.CCentre[1], 1e-4 * *u.CCentre[1]);
    EXPECT_LT(*v.CCentre[1], 0.5);
    EXPECT_NEAR(v.centreTime[1], u.centreTime[1] + kOrigin, 1e-6);
    const double turnApart = std::remainder(v.centrePhase[1] - u.centrePhase[1], kTrueFullTurn);
    EXPECT_NEAR(turnApart, 0, 1e-5);
}

// With several processes each one's residuals are weighted by 1 / (P N dispersion) and its noise
// has N - 3 - 1/P degrees of freedom (its share of the common frequency): the sandwich
// H^-1 (J' W S W J) H^-1, built here on the plain parameters B, M, A, C.
TEST(Uncertainty, SeveralProcessesGiveTheSandwichCovariance) {
    AnalysisState s;
    testing::SinusoidSet shape{3, 7, 16, 0.7, 0.7, 15, 0.6};
    testing::generate(s, shape, 21);
    Mt24RandomSource random(1);
    const FitOutcome outcome = MyBrain(s, random);
    const int count = s.ProcessCount, size = 1 + 3 * count;
    Eigen::MatrixXd bread = Eigen::MatrixXd::Zero(size, size), meat = Eigen::MatrixXd::Zero(size, size);
    for (int p = 1; p <= count; ++p) {
        const int n = s.PointCount(p);
        Eigen::MatrixXd jacobian = Eigen::MatrixXd::Zero(n, size);
        double squares = 0;
        for (int k = 1; k <= n; ++k) {
            const double t = s.ObsTime(p, k), u = s.FitB * t + s.FitC(p);
            jacobian(k - 1, 0) = s.FitA(p) * t * std::cos(u);
            jacobian(k - 1, 3 * p - 2) = 1;
            jacobian(k - 1, 3 * p - 1) = std::sin(u);
            jacobian(k - 1, 3 * p) = s.FitA(p) * std::cos(u);
            const double r = s.ObsValue(p, k) - s.FitM(p) - s.FitA(p) * std::sin(u);
            squares += r * r;
        }
        const double weight = 1.0 / (count * n * s.Dispersion(p));
        const double noise = squares / (n - 3 - 1.0 / count);
        bread += weight * jacobian.transpose() * jacobian;
        meat += weight * weight * noise * jacobian.transpose() * jacobian;
    }
    const Eigen::MatrixXd inverse = bread.inverse();
    const Eigen::MatrixXd covariance = inverse * meat * inverse;
    const FitUncertainty& u = outcome.assessment.sigma;
    ASSERT_TRUE(u.B);
    EXPECT_NEAR(*u.B, std::sqrt(covariance(0, 0)), 1e-6 * *u.B);
    for (int p = 1; p <= count; ++p) {
        SCOPED_TRACE(::testing::Message() << "process " << p << " of " << s.PointCount(p) << " points");
        ASSERT_TRUE(u.M[p] && u.A[p] && u.C[p]);
        EXPECT_NEAR(*u.M[p], std::sqrt(covariance(3 * p - 2, 3 * p - 2)), 1e-6 * *u.M[p]);
        EXPECT_NEAR(*u.A[p], std::sqrt(covariance(3 * p - 1, 3 * p - 1)), 1e-6 * *u.A[p]);
        EXPECT_NEAR(*u.C[p], std::sqrt(covariance(3 * p, 3 * p)), 1e-6 * *u.C[p]);
    }
}

bool hasWarning(const FitOutcome& outcome, const std::string& code) {
    for (const FitWarning& w : outcome.assessment.warnings) {
        if (w.code == code) return !warningText(w).empty();
    }
    return false;
}

TEST(Warnings, EachSaysWhatLimitsTheAnswer) {
    struct Case {
        const char* code;
        void (*make)(AnalysisState&);
    };
    const Case cases[] = {
        {"poor-fit",  // noise without a cycle
         [](AnalysisState& s) {
             s.ProcessCount = 1, s.PointCount(1) = 100;
             for (int k = 1; k <= 100; ++k) s.ObsTime(1, k) = k, s.ObsValue(1, k) = std::sin(12.9898 * k * k);
         }},
        {"period-exceeds-span",  // a third of a slow cycle
         [](AnalysisState& s) {
             s.ProcessCount = 1, s.PointCount(1) = 30;
             for (int k = 1; k <= 30; ++k) s.ObsTime(1, k) = k, s.ObsValue(1, k) = std::sin(0.07 * k + 0.3) + 0.01 * std::sin(7.7 * k * k);
         }},
        {"period-exceeds-span",  // a period of 42 over a span of 29: between one and two spans
         [](AnalysisState& s) {
             s.ProcessCount = 1, s.PointCount(1) = 30;
             for (int k = 1; k <= 30; ++k) s.ObsTime(1, k) = k, s.ObsValue(1, k) = std::sin(0.15 * k + 0.3);
         }},
        {"close-alternative",  // two cycles of the same strength
         [](AnalysisState& s) {
             s.ProcessCount = 1, s.PointCount(1) = 80;
             for (int k = 1; k <= 80; ++k) {
                 const double t = 0.37 * k + 0.1 * std::sin(k);
                 s.ObsTime(1, k) = t, s.ObsValue(1, k) = std::sin(0.9 * t) + 1.02 * std::sin(2.3 * t + 1);
             }
         }},
        {"few-points",  // a process of three points beside a full one
         [](AnalysisState& s) {
             s.ProcessCount = 2, s.PointCount(1) = 20, s.PointCount(2) = 3;
             for (int k = 1; k <= 20; ++k) s.ObsTime(1, k) = k, s.ObsValue(1, k) = std::sin(0.8 * k) + 0.1 * std::sin(9.1 * k * k);
             for (int k = 1; k <= 3; ++k) s.ObsTime(2, k) = k, s.ObsValue(2, k) = k * k;
         }},
    };
    for (const Case& c : cases) {
        AnalysisState s;
        c.make(s);
        Dispersions(s);
        Mt24RandomSource random(3);
        const FitOutcome outcome = MyBrain(s, random);
        SCOPED_TRACE(::testing::Message() << c.code << " (case " << &c - cases << ")");
        EXPECT_TRUE(hasWarning(outcome, c.code));
        if (std::string(c.code) == "few-points") {
            EXPECT_FALSE(outcome.assessment.sigma.noiseKnown[2]);
            EXPECT_FALSE(outcome.assessment.sigma.M[2]);
            EXPECT_TRUE(outcome.assessment.sigma.M[1]);
        }
    }
    // A clean cycle over many periods warns of nothing.
    AnalysisState clean;
    testing::SinusoidSet shape{2, 60, 60, 1.1, 1.1, 60, 0.2};
    testing::generate(clean, shape, 2);
    for (int p = 1; p <= clean.ProcessCount; ++p) {
        for (int k = 1; k <= clean.PointCount(p); ++k) clean.ObsTime(p, k) += 0.013 * std::sin(3.3 * k);
    }
    Mt24RandomSource random(3);
    EXPECT_TRUE(MyBrain(clean, random).assessment.warnings.empty());
}

}  // namespace
}  // namespace velmora
