// Several shared frequencies: prewhitening on the shared periodogram of the residuals, the joint
// refit, the stopping rule, errors, labels and the close-pair warning.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/random_source.h"
#include "fit/measures.h"
#include "fit/multi_frequency.h"
#include "fit/search.h"
#include "fit/uncertainty.h"
#include "fit/multi_frequency_cases.h"

namespace velmora {
namespace {

using testing::MultiShape;
using testing::MultiTruth;
using testing::sampleMulti;
using testing::sharedTruth;

// The data and the single fit, as the program has them before a second frequency is asked for.
AnalysisState fitted(const MultiShape& shape, const MultiTruth& truth, std::uint64_t seed) {
    // Builds the state as the program has it before more frequencies are asked for: the sampled
    // data, then the single fit by MyBrain with the periodogram method on one thread, its random
    // source seeded with the same seed as the noise.
    AnalysisState s;
    sampleMulti(s, shape, truth, seed);
    Mt24RandomSource random(seed);
    SearchOptions options;
    options.method = FitMethod::Periodogram;
    options.threads = 1;
    MyBrain(s, random, options);
    return s;
}

// A count of 0 asks for automatic stopping, which the recovery test checks through
// stoppedBySignificance; any other count asks for exactly that many frequencies.
MultiFrequencyOptions exactly(int count) {
    MultiFrequencyOptions options;
    options.count = count;
    options.threads = 1;
    return options;
}

MultiFrequencyOptions automatic() { return exactly(0); }

// The fitted frequency nearest b, with its index.
int nearestTerm(const MultiFrequencyFit& fit, double b) {
    // A linear scan in which a strict comparison keeps the lower index on ties; with fitted 0.69
    // and 1.91 and b = 1.9, index 1 wins. A fit of one term gives 0, so callers need at least one
    // term.
    int best = 0;
    for (int k = 1; k < fit.count(); ++k) {
        if (std::fabs(fit.frequencies[k].B - b) < std::fabs(fit.frequencies[best].B - b)) best = k;
    }
    return best;
}

struct RecoveryCase {
    const char* name;
    std::vector<double> B, A;
    int processes, points;
    double origin;
};

TEST(MultiFrequency, RecoversTwoAndThreeFrequenciesWithinTheirErrors) {
    // Each case is origin, processes, points per process and truth; origins of 2451545 and 1.7e9
    // check that large absolute times leave the recovery intact.
    const RecoveryCase cases[] = {
        {"two", {0.7, 1.9}, {2.0, 1.0}, 3, 80, 0},
        {"three, far origin", {0.5, 1.3, 2.2}, {3.0, 1.5, 0.8}, 4, 90, 2451545},
        {"two, far origin in seconds", {0.7, 1.9}, {2.0, 1.2}, 2, 100, 1.7e9},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MultiTruth truth = sharedTruth(c.B, c.A, c.processes, 0.5);
        const MultiShape shape{std::vector<int>(static_cast<std::size_t>(c.processes), c.points), 100, c.origin, false};
        // Every case uses noise 0.5, a span of 100, unweighted points and seed 11.
        const AnalysisState s = fitted(shape, truth, 11);
        const int K = static_cast<int>(c.B.size());
        // Each data set is fitted twice, for exactly K and automatically; the automatic run must
        // also land on K and report that significance stopped it.
        for (const MultiFrequencyOptions& options : {exactly(K), automatic()}) {
            const MultiFrequencyFit fit = fitFrequencies(s, options);
            ASSERT_EQ(fit.count(), K);
            EXPECT_EQ(fit.stoppedBySignificance, options.count == 0);
            for (std::size_t j = 0; j < c.B.size(); ++j) {
                // Fitted terms need not come in the truth's order, so each true frequency is
                // matched to its nearest fitted term.
                const SharedFrequency& f = fit.frequencies[static_cast<std::size_t>(nearestTerm(fit, c.B[j]))];
                ASSERT_TRUE(std::isfinite(f.sigmaB));
                // Frequencies must lie within 3 of their own sigmas of the truth and amplitudes
                // within 4, with a false-alarm probability of at most 0.01.
                EXPECT_NEAR(f.B, c.B[j], 3 * f.sigmaB);
                EXPECT_LE(f.fap, 0.01);
                for (int p = 0; p < c.processes; ++p) {
                    const ProcessTermValues& term = fit.processes[p].terms[nearestTerm(fit, c.B[j])];
                    ASSERT_TRUE(std::isfinite(term.sigmaA));
                    EXPECT_NEAR(term.A, c.A[j], 4 * term.sigmaA);
                }
            }
            // Each step fits at least as well as the one before; the model's values are those it reports.
            ASSERT_EQ(fit.stepDeviations.size(), static_cast<std::size_t>(K));
            for (int k = 1; k < K; ++k) EXPECT_LE(fit.stepDeviations[k], fit.stepDeviations[k - 1]);
            EXPECT_EQ(fit.stepDeviations.back(), fit.deviation);
            // Recomputes the deviation from the model: each process's sum of squared residuals
            // over its point count times its dispersion, averaged over processes. Two processes
            // giving 1.1 and 0.9 give 1.0.
            double squares = 0;
            for (int p = 1; p <= s.ProcessCount; ++p) {
                double own = 0;
                for (int k = 1; k <= s.PointCount(p); ++k) {
                    const double r = s.ObsValue(p, k) - modelValue(fit, p, s.ObsTime(p, k));
                    own += r * r;
                }
                squares += own / (s.PointCount(p) * s.Dispersion(p));
            }
            EXPECT_NEAR(squares / s.ProcessCount, fit.deviation, 1e-6 * fit.deviation);
            EXPECT_TRUE(fit.warnings.empty());
        }
    }
}

TEST(MultiFrequency, OneFrequencyIsTheSingleFitExactly) {
    // Two processes of 40 and 60 points and one of 3, over a span of 50, so one process has no
    // degrees of freedom left.
    const MultiTruth truth = sharedTruth({0.9}, {2.0}, 3, 0.5);
    const AnalysisState s = fitted({{40, 60, 3}, 50, 0, false}, truth, 3);
    const MultiFrequencyFit fit = fitFrequencies(s, exactly(1));
    const FitUncertainty u = fitUncertainty(s);
    ASSERT_EQ(fit.count(), 1);
    // Exact equality: with one frequency the joint fit must give the single fit's bits, including
    // its frequency error from fitUncertainty.
    EXPECT_EQ(fit.frequencies[0].B, s.FitB);
    EXPECT_EQ(fit.frequencies[0].sigmaB, *u.B);
    EXPECT_EQ(fit.deviation, s.FitDeviation);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const ProcessModel& model = fit.processes[p - 1];
        EXPECT_EQ(model.M, s.FitM(p));
        EXPECT_EQ(model.terms[0].A, s.FitA(p));
        EXPECT_EQ(model.terms[0].C, s.FitC(p));
        // The relative tolerance follows the level's size, and the 1e-12 added to it keeps the
        // bound above zero when the level is near zero.
        EXPECT_NEAR(modelValue(fit, p, s.ObsTime(p, 1)),
                    s.FitM(p) + s.FitA(p) * std::sin(s.FitB * s.ObsTime(p, 1) + s.FitC(p)), 1e-12 * std::fabs(s.FitM(p)) + 1e-12);
    }
    // The process of 3 points fits exactly and has no errors of its own.
    EXPECT_TRUE(std::isnan(fit.processes[2].terms[0].sigmaA));
}

TEST(MultiFrequency, AutomaticStopsAtTheLastSignificantFrequency) {
    struct Case {
        const char* name;
        std::vector<double> B, A;
        int expected;
    };
    const Case cases[] = {
        {"pure noise beside one mode", {1.1}, {1.5}, 1},
        {"a strong second mode", {1.1, 0.37}, {1.5, 1.5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three seeds, each with two processes of 70 points, noise 1.0 and a span of 80; the
        // expected count must hold for every seed.
        for (const std::uint64_t seed : {1u, 2u, 3u}) {
            const AnalysisState s = fitted({{70, 70}, 80, 0, false}, sharedTruth(c.B, c.A, 2, 1.0), seed);
            const MultiFrequencyFit fit = fitFrequencies(s, automatic());
            EXPECT_EQ(fit.count(), c.expected);
            EXPECT_TRUE(fit.stoppedBySignificance);
        }
    }
}

TEST(MultiFrequency, LabelsHarmonicsAndCombinationsOfStrongerTerms) {
    struct Case {
        const char* name;
        std::vector<double> B, A;
        TermLabel::Kind kind;
    };
    // 1.6 is twice 0.8, and 2.6 is 0.7 plus 1.9. Amplitudes fall from term to term, so the derived
    // frequency is the weakest and the test reads it from the last place.
    const Case cases[] = {
        {"harmonic", {0.8, 1.6}, {3.0, 1.5}, TermLabel::Kind::Harmonic},
        {"combination", {0.7, 1.9, 2.6}, {3.0, 2.0, 1.2}, TermLabel::Kind::Combination},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalysisState s = fitted({{90, 90, 90}, 100, 0, false}, sharedTruth(c.B, c.A, 3, 0.3), 5);
        const MultiFrequencyFit fit = fitFrequencies(s, exactly(static_cast<int>(c.B.size())));
        ASSERT_EQ(fit.count(), static_cast<int>(c.B.size()));
        const TermLabel& last = fit.frequencies.back().label;
        EXPECT_EQ(last.kind, c.kind);
        // A harmonic records its order and the 1-based term it multiplies; a sum records sign +1,
        // and the two terms, in either order, add to 3.
        if (c.kind == TermLabel::Kind::Harmonic) {
            EXPECT_EQ(last.order, 2);
            EXPECT_EQ(last.of, 1);
        } else {
            EXPECT_EQ(last.sign, +1);
            EXPECT_EQ(last.first + last.second, 3);  // terms 1 and 2
        }
        // All terms before the last must stay unlabelled.
        for (std::size_t k = 0; k + 1 < fit.frequencies.size(); ++k) EXPECT_EQ(fit.frequencies[k].label.kind, TermLabel::Kind::None);
    }
}

TEST(MultiFrequency, ClosePairsTheSpanCannotResolveAreWarnedOf) {
    // 1.5 lobes of a span of 100 is 0.094: 0.05 apart is too close, yet both are found in strong data.
    const AnalysisState s = fitted({{100, 100}, 100, 0, false}, sharedTruth({1.0, 1.05}, {2.0, 1.5}, 2, 0.2), 7);
    const MultiFrequencyFit fit = fitFrequencies(s, exactly(2));
    // Low noise of 0.2 and 100 points per process let both close frequencies be found, so exactly
    // one warning is expected.
    ASSERT_EQ(fit.count(), 2);
    ASSERT_EQ(fit.warnings.size(), 1u);
    EXPECT_EQ(fit.warnings[0].code, "close-frequencies");
    // The warning carries the two fitted frequencies in the fit's order.
    EXPECT_EQ(fit.warnings[0].values, (std::vector<double>{fit.frequencies[0].B, fit.frequencies[1].B}));
}

TEST(MultiFrequency, RemovingTheLastFrequencyGoesBackAStep) {
    const AnalysisState s = fitted({{80, 80, 80}, 100, 0, false}, sharedTruth({0.5, 1.3, 2.2}, {3.0, 1.5, 0.8}, 3, 0.5), 13);
    const MultiFrequencyFit three = fitFrequencies(s, exactly(3));
    const MultiFrequencyFit two = fitFrequencies(s, exactly(2));
    ASSERT_EQ(three.count(), 3);
    // Removing the third term must give the direct two-term fit to a relative 1e-9. Removing once
    // more must give the single fit bit for bit.
    const MultiFrequencyFit back = removeLastFrequency(s, three);
    ASSERT_EQ(back.count(), 2);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(back.frequencies[k].B, two.frequencies[k].B, 1e-9 * two.frequencies[k].B);
    EXPECT_NEAR(back.deviation, two.deviation, 1e-12);
    EXPECT_EQ(back.stepDeviations.size(), 2u);
    const MultiFrequencyFit one = removeLastFrequency(s, back);
    ASSERT_EQ(one.count(), 1);
    EXPECT_EQ(one.frequencies[0].B, s.FitB);
    EXPECT_EQ(one.deviation, s.FitDeviation);
    // Adding again gives the same step as before.
    const std::optional<MultiFrequencyFit> again = addFrequency(s, one, exactly(2));
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->frequencies[1].B, two.frequencies[1].B, 1e-9 * two.frequencies[1].B);
}

TEST(MultiFrequency, EqualErrorsFitAsWithoutThem) {
    const MultiTruth truth = sharedTruth({0.7, 1.9}, {2.0, 1.0}, 2, 0.5);
    // The same seed draws the same times, noise and values whatever the weighting, since
    // sampleMulti makes its sigmas either way. The weighted state gives every point sigma 0.5, so
    // equal weights must reproduce the unweighted results.
    const AnalysisState plain = fitted({{60, 80}, 100, 0, false}, truth, 17);
    const AnalysisState weighted = fitted({{60, 80}, 100, 0, true}, truth, 17);
    const MultiFrequencyFit a = fitFrequencies(plain, exactly(2)), b = fitFrequencies(weighted, exactly(2));
    ASSERT_EQ(a.count(), 2);
    ASSERT_EQ(b.count(), 2);
    EXPECT_NEAR(a.deviation, b.deviation, 1e-9 * a.deviation);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(a.frequencies[k].B, b.frequencies[k].B, 1e-8 * a.frequencies[k].B);
        EXPECT_NEAR(a.frequencies[k].sigmaB, b.frequencies[k].sigmaB, 1e-6 * a.frequencies[k].sigmaB);
        EXPECT_NEAR(a.processes[1].terms[k].A, b.processes[1].terms[k].A, 1e-7);
    }
}

TEST(MultiFrequency, DataThatCannotTakeMoreFrequenciesEndEarlyWithoutHarm) {
    struct Case {
        const char* name;
        std::vector<int> points;
        double noise;
        int asked;
    };
    // Noise 0 leaves no residual to find; 9 and 8 points cannot hold 10 frequencies; processes of
    // 3 and 2 points sit beside one of 60. Each case asks for more than the data can take.
    const Case cases[] = {
        {"an exact fit leaves nothing to find", {50, 50}, 0.0, 4},
        {"more frequencies than points allow", {9, 8}, 0.3, 10},
        {"processes of 3 points and fewer beside one of many", {3, 2, 60}, 0.3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto processes = static_cast<int>(c.points.size());
        const AnalysisState s = fitted({c.points, 60, 0, false}, sharedTruth({0.6, 1.7}, {2.0, 1.0}, processes, c.noise), 19);
        const MultiFrequencyFit fit = fitFrequencies(s, exactly(c.asked));
        // Whatever stops the fit, it keeps between one frequency and the count asked, stays finite
        // and fits no worse than the single fit.
        ASSERT_GE(fit.count(), 1);
        ASSERT_LE(fit.count(), c.asked);
        EXPECT_TRUE(std::isfinite(fit.deviation));
        EXPECT_LE(fit.deviation, s.FitDeviation);
        for (int p = 1; p <= processes; ++p) EXPECT_TRUE(std::isfinite(modelValue(fit, p, s.ObsTime(p, 1))));
        // Ending early must be reported, with the last warning coded fewer-frequencies.
        if (fit.count() < c.asked) {
            ASSERT_FALSE(fit.warnings.empty());
            EXPECT_EQ(fit.warnings.back().code, "fewer-frequencies");
        }
        // The periodogram of the residuals must stay finite even after an exact or saturated fit.
        const Periodogram residual = residualPeriodogram(s, fit);
        for (const double d : residual.deviations) EXPECT_TRUE(std::isfinite(d));
    }
}

}  // namespace
}  // namespace velmora
