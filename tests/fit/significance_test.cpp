// The fit's significance: the analytic false-alarm probability against simulation, the amplitude
// F-test against a worked example, and the warnings that follow from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "data/dispersions.h"
#include "fit/projected.h"
#include "fit/search.h"
#include "fit/significance.h"
#include "fit/significance_shapes.h"

namespace velmora {
namespace {

struct Simulated {
    std::size_t shape;
    double deviation;  // the deepest minimum noise reached ...
    double fap;        // ... with this probability
};

// significance_bench --table 20000: 20000 draws of noise per shape, the deepest minimum over the
// band from the exact periodogram.
constexpr Simulated kSimulated[] = {
#include "fit/significance_table.inc"
};
constexpr int kDraws = 20000;

double timeVarianceOf(const std::vector<double>& t) {
    double mean = 0, variance = 0;
    for (const double x : t) mean += x / static_cast<double>(t.size());
    for (const double x : t) variance += (x - mean) * (x - mean) / static_cast<double>(t.size());
    return variance;
}

TEST(FalseAlarm, TheAnalyticValueBoundsTheSimulatedOneClosely) {
    const auto shapes = testing::significanceShapes();
    for (const Simulated& row : kSimulated) {
        const testing::SignificanceShape& shape = shapes[row.shape];
        std::vector<ProcessSample> samples;
        for (const std::vector<double>& t : shape.times) {
            samples.push_back({static_cast<int>(t.size()), row.deviation, timeVarianceOf(t)});
        }
        const double fap = analyticFap(samples, shape.band);
        // Never much below the truth (that would call noise a period); cautious by at most a factor 2.
        const double error = 2 * std::sqrt(row.fap * (1 - row.fap) / kDraws);
        EXPECT_GE(fap, 0.85 * row.fap - error) << shape.name << " at " << row.deviation;
        EXPECT_LE(fap, 2.0 * row.fap + error) << shape.name << " at " << row.deviation;
    }
}

TEST(FalseAlarm, OneProcessIsBaluevsBoundAndSeveralReduceToIt) {
    // One process: the single-frequency tail d^((N-3)/2) and Baluev's crossing term, in angular B.
    const double variance = 30.0;
    const double fap = analyticFap(std::vector<ProcessSample>{{40, 0.5, variance}}, 2.0);
    const double n = 39, a = 18.5, z = 0.5;
    const double gamma = std::sqrt(2 / n) * std::exp(std::lgamma(n / 2) - std::lgamma((n - 1) / 2));
    const double tau = gamma * 2.0 / (2 * std::numbers::pi) * std::sqrt(4 * std::numbers::pi * variance) * std::pow(1 - z, a - 0.5) * std::sqrt(n * z / 2);
    EXPECT_NEAR(fap, 1 - (1 - std::pow(0.5, a)) * std::exp(-tau), 1e-12);
    // Processes of 3 points or fewer fit any frequency exactly and change nothing; without others, nothing is shown.
    EXPECT_DOUBLE_EQ(analyticFap(std::vector<ProcessSample>{{40, 0.5, variance}, {3, 0, 1}}, 2.0), fap);
    EXPECT_EQ(analyticFap(std::vector<ProcessSample>{{3, 0, 1}, {2, 0, 1}}, 2.0), 1.0);
    // Values that are not numbers count as no evidence, and never hang or crash.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(analyticFap(std::vector<ProcessSample>{{20, nan, 10}, {50, nan, 40}}, 2.0), 1.0);
    EXPECT_EQ(analyticFap(std::vector<ProcessSample>{{20, 0.5, nan}, {50, 0.5, 40}}, 2.0), 1.0);
    EXPECT_EQ(analyticFap(std::vector<ProcessSample>{{20, 0.5, 10}, {50, 0.5, 40}}, nan), 1.0);
    // A deeper minimum is less likely from noise; a wider band gives noise more chances.
    const std::vector<ProcessSample> two = {{20, 0.6, 10}, {50, 0.6, 40}};
    const std::vector<ProcessSample> deeper = {{20, 0.5, 10}, {50, 0.5, 40}};
    EXPECT_LT(analyticFap(deeper, 2.0), analyticFap(two, 2.0));
    EXPECT_LT(analyticFap(two, 1.0), analyticFap(two, 2.0));
    // Across the exact region (a sum of deviations up to 1) and the saddle point beyond, the tail is continuous.
    const std::vector<ProcessSample> below = {{10, 0.4999, 1}, {10, 0.4999, 1}};
    const std::vector<ProcessSample> above = {{10, 0.5001, 1}, {10, 0.5001, 1}};
    EXPECT_NEAR(singleFrequencyTail(above) / singleFrequencyTail(below), 1.0, 0.03);
}

TEST(AmplitudeTest, FollowsTheFDistributionWithTwoAndNMinus3DegreesOfFreedom) {
    struct Row {
        int points;
        double deviation, f, p;  // f and p as scipy.stats.f.sf(f, 2, points - 3) gives them
    };
    const Row rows[] = {{8, 0.25, 7.5, 0.03125},
                        {20, 0.6, 5.666666666666668, 0.01301024959204703},
                        {60, 0.84, 5.42857142857143, 0.0069495975078210466},
                        {103, 0.9, 5.5555555555555545, 0.0051537752073201205}};
    for (const Row& row : rows) {
        EXPECT_NEAR(amplitudeF(row.points, row.deviation), row.f, 1e-12 * row.f);
        EXPECT_NEAR(amplitudePValue(row.points, row.deviation), row.p, 1e-12 * row.p);
    }
    EXPECT_TRUE(std::isnan(amplitudePValue(3, 0.5)));
    EXPECT_EQ(amplitudePValue(10, 1.2), 1.0);  // an unrefined fit worse than the level alone
}

AnalysisState sinusoidsInNoise(const std::vector<double>& amplitudes, int points, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise;
    AnalysisState s;
    s.ProcessCount = static_cast<int>(amplitudes.size());
    s.sizeForProcesses(s.ProcessCount);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        s.PointCount(p) = points;
        for (int k = 1; k <= points; ++k) {
            const double t = k + 0.3 * std::sin(7.0 * k + p);
            s.ObsTime(p, k) = t;
            s.ObsValue(p, k) = 3 + amplitudes[static_cast<std::size_t>(p - 1)] * std::sin(0.9 * t + p) + noise(random);
        }
    }
    Dispersions(s);
    return s;
}

std::vector<std::string> codesOf(const FitOutcome& outcome) {
    std::vector<std::string> codes;
    for (const FitWarning& w : outcome.assessment.warnings) codes.push_back(w.code);
    return codes;
}

bool has(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST(SignificanceWarnings, NoiseIsNotSignificantAndAQuietProcessBesideClearOnesIsWeak) {
    Mt24RandomSource random(7);
    int notSignificant = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        AnalysisState noise = sinusoidsInNoise({0.0}, 60, seed);
        const FitOutcome outcome = MyBrain(noise, random);
        EXPECT_EQ(outcome.assessment.significance.method, "baluev");
        EXPECT_FALSE(has(codesOf(outcome), "weak-process"));
        notSignificant += has(codesOf(outcome), "not-significant");
    }
    EXPECT_GE(notSignificant, 9);

    AnalysisState clear = sinusoidsInNoise({3.0, 2.5, 0.0}, 40, 11);
    const FitOutcome outcome = MyBrain(clear, random);
    const FitSignificance& significance = outcome.assessment.significance;
    EXPECT_LT(significance.fap, 1e-10);
    ASSERT_EQ(significance.amplitudeP.size(), 3U);
    EXPECT_LT(significance.amplitudeP[0], 1e-10);
    EXPECT_LT(significance.amplitudeP[1], 1e-10);
    EXPECT_GT(significance.amplitudeP[2], 0.01);
    const std::vector<std::string> codes = codesOf(outcome);
    EXPECT_FALSE(has(codes, "not-significant"));
    ASSERT_TRUE(has(codes, "weak-process"));
    for (const FitWarning& w : outcome.assessment.warnings) {
        if (w.code == "weak-process") {
            EXPECT_EQ(w.processes, std::vector<int>{3});
        }
    }
}

TEST(Bootstrap, RepeatsFromItsSeedOnAnyCountOfThreadsAndTellsNoiseFromASinusoid) {
    AnalysisState clear = sinusoidsInNoise({2.0, 2.0}, 30, 5);
    AnalysisState noise = sinusoidsInNoise({0.0, 0.0}, 30, 6);
    constexpr int kResamplings = 99;
    const double band = bandLimit(noise, 0);
    const double once = bootstrapFap(noise, band, kResamplings, 42, 1);
    EXPECT_EQ(bootstrapFap(noise, band, kResamplings, 42, 3), once);
    EXPECT_GT(once, 0.05);
    EXPECT_EQ(bootstrapFap(clear, bandLimit(clear, 0), kResamplings, 42, 2), 1.0 / (kResamplings + 1));

    // Its FAP replaces the analytic one, and the warnings follow it.
    Mt24RandomSource random(1);
    FitOutcome outcome = MyBrain(noise, random);
    useBootstrap(outcome.assessment, 0.001, 999);
    EXPECT_EQ(outcome.assessment.significance.method, "bootstrap");
    EXPECT_FALSE(has(codesOf(outcome), "not-significant"));
    useBootstrap(outcome.assessment, 0.5, 999);
    const std::vector<std::string> codes = codesOf(outcome);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "not-significant"), 1);
}

TEST(PooledLikelihood, GammaTailMatchesClosedForms) {
    struct Row {
        int shape;
        double x, q;  // Q(shape, x) = e^-x sum_{k < shape} x^k / k!
    };
    const Row rows[] = {{1, 0.5, 0.6065306597126334},  {3, 2.0, 0.6766764161830635},
                        {5, 10.0, 0.029252688076961075}, {10, 3.0, 0.9988975118698844},
                        {2, 800.0, 801.0 * std::exp(-800.0)}};
    for (const Row& row : rows) EXPECT_NEAR(gammaUpperTail(row.shape, row.x), row.q, 1e-12 * row.q) << row.shape << ", " << row.x;
    EXPECT_EQ(gammaUpperTail(4, 0.0), 1.0);
    EXPECT_EQ(gammaUpperTail(4, std::numeric_limits<double>::infinity()), 0.0);
}

TEST(PooledLikelihood, OneProcessIsBaluevsBoundAndAStrongProcessIsNotDilutedByQuietOnes) {
    for (const double d : {0.3, 0.5, 0.8}) {
        const std::vector<ProcessSample> one = {{40, d, 30.0}};
        EXPECT_NEAR(pooledLikelihoodFap(one, 2.0), analyticFap(one, 2.0), 1e-12) << d;
    }
    // One process of ten keeps half its squares, the rest show nothing: the mean of the deviations
    // (0.95) is nothing rare, the evidence of the one is.
    std::vector<ProcessSample> ten(10, {80, 1.0, 500.0});
    ten[0].deviation = 0.5;
    EXPECT_GT(analyticFap(ten, 1.5), 0.1);
    EXPECT_LT(pooledLikelihoodFap(ten, 1.5), 0.01);
    // Less evidence, a wider band, or values that are not numbers: never more significant.
    std::vector<ProcessSample> weaker = ten;
    weaker[0].deviation = 0.55;
    EXPECT_LT(pooledLikelihoodFap(ten, 1.5), pooledLikelihoodFap(weaker, 1.5));
    EXPECT_LT(pooledLikelihoodFap(ten, 1.5), pooledLikelihoodFap(ten, 3.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(pooledLikelihoodFap(std::vector<ProcessSample>{{20, 0.5, nan}, {50, 0.5, 40}}, 2.0), 1.0);
    EXPECT_EQ(pooledLikelihoodFap(std::vector<ProcessSample>{{20, nan, 10}, {3, 0, 1}}, 2.0), 1.0);
    EXPECT_EQ(pooledLikelihoodFap(std::vector<ProcessSample>{{20, 0.0, 10}, {50, 0.9, 40}}, 2.0), 0.0);
}

// Noise on the committed shapes: the highest L over the band, on a grid of 20 points a lobe, and how
// often its FAP falls at or below a level. A FAP is a bound, so the rate may fall short of the level,
// but not far, and never clearly exceed it.
TEST(PooledLikelihood, BoundsTheFalseAlarmRateOfNoise) {
    constexpr int kNoiseDraws = 1500;
    constexpr double kLevel = 0.05;
    std::mt19937_64 random(2026);
    std::normal_distribution<double> noise;
    for (const testing::SignificanceShape& shape : testing::significanceShapes()) {
        double first = std::numeric_limits<double>::infinity(), last = -first;
        for (const std::vector<double>& t : shape.times) {
            first = std::min(first, *std::min_element(t.begin(), t.end()));
            last = std::max(last, *std::max_element(t.begin(), t.end()));
        }
        const double step = 2 * std::numbers::pi / (last - first) / 20;
        const int count = static_cast<int>(shape.band / step);
        int alarms = 0;
        for (int draw = 0; draw < kNoiseDraws; ++draw) {
            std::vector<std::vector<double>> deviations;
            for (const std::vector<double>& t : shape.times) {
                ProcessObservations o{t, {}, {}};
                for (std::size_t i = 0; i < t.size(); ++i) o.values.push_back(noise(random));
                deviations.push_back(ProjectedObjective(std::vector<ProcessObservations>{o}).onGrid(step, step, count));
            }
            double highest = -1;
            std::vector<ProcessSample> atHighest;
            for (int j = 0; j < count; ++j) {
                double L = 0;
                std::vector<ProcessSample> samples;
                for (std::size_t p = 0; p < shape.times.size(); ++p) {
                    const int n = static_cast<int>(shape.times[p].size());
                    const double d = std::clamp(deviations[p][static_cast<std::size_t>(j)], 0.0, 1.0);
                    if (n > 3) L += (n - 3) / 2.0 * -std::log(d);
                    samples.push_back({n, d, timeVarianceOf(shape.times[p])});
                }
                if (L > highest) highest = L, atHighest = std::move(samples);
            }
            alarms += pooledLikelihoodFap(atHighest, shape.band) <= kLevel ? 1 : 0;
        }
        const double rate = static_cast<double>(alarms) / kNoiseDraws;
        const double error = 3 * std::sqrt(kLevel * (1 - kLevel) / kNoiseDraws);
        EXPECT_LE(rate, kLevel + error) << shape.name;
        EXPECT_GE(rate, 0.4 * kLevel - error) << shape.name;
    }
}

}  // namespace
}  // namespace velmora
