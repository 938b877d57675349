// The weighted fit: points with measurement errors weigh 1/sigma^2 in the measure, the periodogram,
// the refinement and the standard errors.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/dispersions.h"
#include "fit/measures.h"
#include "fit/periodogram.h"
#include "fit/projected.h"
#include "fit/search.h"

namespace velmora {
namespace {

// Each point carries its own time, value and error; an error left out defaults to 1, so such
// points all weigh the same.
struct Point {
    double t = 0, x = 0, sigma = 1;
};
using Process = std::vector<Point>;

// Fills the 1-based process rows of a state from the 0-based vectors, process p taking processes[p
// - 1], and runs Dispersions only after every row has been adopted.
AnalysisState stateOf(const std::vector<Process>& processes, bool weighted) {
    AnalysisState s;
    s.Weighted = weighted;
    s.ProcessCount = static_cast<int>(processes.size());
    s.sizeForProcesses(s.ProcessCount);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const Process& points = processes[static_cast<std::size_t>(p - 1)];
        std::vector<double> t, x, sigma;
        for (const Point& point : points) t.push_back(point.t), x.push_back(point.x), sigma.push_back(point.sigma);
        s.PointCount(p) = static_cast<int>(points.size());
        s.ObsTime.adoptRow(p, std::move(t));
        s.ObsValue.adoptRow(p, std::move(x));
        // Only the weighted state receives the errors, so one set of processes can be fitted both
        // with and without them.
        if (weighted) s.ObsSigma.adoptRow(p, std::move(sigma));
    }
    Dispersions(s);
    return s;
}

// A noisy sinusoid at uneven times; sigma(k) gives each point's error, and its noise is drawn with it.
template <typename Sigma>
Process noisySine(int points, double span, double b, double level, double amplitude, std::uint64_t seed, Sigma sigma) {
    // One generator drives both the jitter and the noise, in that order for each point, so a seed
    // always reproduces the same process.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::normal_distribution<double> noise;
    Process process;
    for (int k = 0; k < points; ++k) {
        // Point k lies within 0.4 of a step of its even slot: with 60 points over 40, k = 3 falls
        // in 40 * [2.6, 3.4] / 60 = [1.73, 2.27]. Neighbouring slots cannot overlap, so the times
        // always increase.
        const double t = span * (k + jitter(random)) / points;
        // The noise is scaled by the point's own error, so the error it states is the true
        // standard deviation of its noise.
        const double e = sigma(k);
        process.push_back({t, level + amplitude * std::sin(b * t + 0.7) + e * noise(random), e});
    }
    return process;
}

// The tolerance is relative to the larger magnitude: two zeros match, but a zero against any
// nonzero value does not.
bool near(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b)); }

TEST(WeightedFit, EqualErrorsFitAsWithoutThem) {
    struct Case {
        std::string name;
        std::vector<Process> processes;
    };
    // When every error is 0.3, every weight is equal, so the weighted measure must reduce to the
    // plain one.
    const auto unit = [](int) { return 0.3; };
    const Case cases[] = {
        {"two processes of 60 points", {noisySine(60, 40, 0.9, 3, 1.5, 1, unit), noisySine(60, 40, 0.9, -1, 0.5, 2, unit)}},
        {"one process of 4000 points, summed by the transform", {noisySine(4000, 3000, 0.31, 10, 2, 3, unit)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisState plain = stateOf(c.processes, false), weighted = stateOf(c.processes, true);
        Mt24RandomSource random(1);
        const FitOutcome a = MyBrain(plain, random, {.method = FitMethod::Periodogram});
        const FitOutcome b = MyBrain(weighted, random, {.method = FitMethod::Periodogram});
        ASSERT_EQ(b.status, FitStatus::Fitted);
        EXPECT_TRUE(near(plain.FitB, weighted.FitB, 1e-12)) << plain.FitB << " " << weighted.FitB;
        EXPECT_TRUE(near(plain.FitDeviation, weighted.FitDeviation, 1e-12));
        for (int p = 1; p <= plain.ProcessCount; ++p) {
            EXPECT_TRUE(near(plain.FitM(p), weighted.FitM(p), 1e-12));
            EXPECT_TRUE(near(plain.FitA(p), weighted.FitA(p), 1e-12));
            EXPECT_NEAR(plain.FitC(p), weighted.FitC(p), 1e-11);
            EXPECT_TRUE(near(OtnOtkl(plain, p), OtnOtkl(weighted, p), 1e-12));
            // The standard errors are optional and are checked for presence before they are read.
            ASSERT_TRUE(a.assessment.sigma.A[p] && b.assessment.sigma.A[p]);
            EXPECT_TRUE(near(*a.assessment.sigma.A[p], *b.assessment.sigma.A[p], 1e-10));
        }
        ASSERT_TRUE(a.assessment.sigma.B && b.assessment.sigma.B);
        EXPECT_TRUE(near(*a.assessment.sigma.B, *b.assessment.sigma.B, 1e-10));
        ASSERT_EQ(a.assessment.alternatives.size(), b.assessment.alternatives.size());
        for (std::size_t i = 0; i < a.assessment.alternatives.size(); ++i) {
            EXPECT_TRUE(near(a.assessment.alternatives[i].B, b.assessment.alternatives[i].B, 1e-12));
        }
    }
}

// 1 - the generalised Lomb-Scargle power with errors and a floating mean, from its closed-form
// sums, in long double.
double oneMinusPower(const Process& points, double b) {
    // Each weight is normalised by this total, so the weights sum to 1 and every sum below is a
    // weighted mean.
    long double total = 0;
    for (const Point& point : points) total += 1.0L / (static_cast<long double>(point.sigma) * point.sigma);
    long double y = 0, c = 0, s = 0, yy = 0, yc = 0, ys = 0, cc = 0, ss = 0, cs = 0;
    for (const Point& point : points) {
        const long double w = 1.0L / (static_cast<long double>(point.sigma) * point.sigma) / total;
        const long double angle = static_cast<long double>(b) * point.t;
        const long double cosine = std::cos(angle), sine = std::sin(angle), x = point.x;
        y += w * x, c += w * cosine, s += w * sine;
        yy += w * x * x, yc += w * x * cosine, ys += w * x * sine;
        cc += w * cosine * cosine, ss += w * sine * sine, cs += w * cosine * sine;
    }
    // These lines turn the raw moments into covariances about the weighted mean, which is what
    // lets the mean float rather than be fixed at zero.
    yy -= y * y, yc -= y * c, ys -= y * s, cc -= c * c, ss -= s * s, cs -= c * s;
    // d is the determinant of the 2x2 covariance of cosine and sine. The power is the share of the
    // value variance yy that the best mix of the two explains.
    const long double d = cc * ss - cs * cs;
    const long double power = (ss * yc * yc + cc * ys * ys - 2 * cs * yc * ys) / (yy * d);
    // A process that is exactly a level plus some mix of cos(bt) and sin(bt) has power 1, so the
    // result is 0.
    return static_cast<double>(1 - power);
}

TEST(WeightedFit, TheMeasureAtAFrequencyIsOneMinusTheWeightedLombScarglePower) {
    // Errors that vary by a factor of 20, on a process summed directly and one summed by the transform.
    const auto varied = [](int k) { return 0.05 + 0.95 * (k % 7) / 6.0; };
    for (const Process& points : {noisySine(80, 30, 1.1, 5, 1, 4, varied), noisySine(3000, 900, 0.8, 5, 1, 5, varied)}) {
        SCOPED_TRACE(points.size());
        AnalysisState s = stateOf({points}, true);
        const Periodogram periodogram = computePeriodogram(s);
        const ProjectedObjective g(s);
        const std::size_t count = periodogram.frequencies.size();
        // The frequencies are sampled from near the bottom of the grid to just below its top.
        for (const std::size_t i : {std::size_t{3}, count / 7, count / 3, count / 2, count - 5}) {
            const double b = periodogram.frequencies[i];
            const double expected = oneMinusPower(points, b);
            EXPECT_NEAR(periodogram.deviations[i], expected, 1e-10) << "b " << b;
            EXPECT_NEAR(g.precise(b), expected, 1e-10) << "b " << b;
            // The fit's own measure at that frequency's least-squares parameters.
            s.FitB = b;
            g.parametersAt(1, b, s.FitM(1), s.FitA(1), s.FitC(1));
            EXPECT_NEAR(GeneralOtnOtkl(s), expected, 1e-10) << "b " << b;
        }
    }
}

// Precise points follow one cycle; points with errors a hundred times larger follow a stronger one.
std::vector<Process> preciseAndRoughPoints() {
    Process points;
    std::mt19937_64 random(6);
    std::normal_distribution<double> noise;
    for (int k = 0; k < 100; ++k) {
        const double t = 0.5 * k + 0.2 * std::sin(3.3 * k);
        // Even points are precise (error 0.02) and follow the cycle at 1.3 with amplitude 1. Odd
        // points are rough (error 2) and follow the cycle at 0.45 with amplitude 3. The weights
        // differ by (2 / 0.02)^2 = 10000.
        const bool precise = k % 2 == 0;
        const double x = precise ? 2 + std::sin(1.3 * t + 0.5) + 0.02 * noise(random)
                                 : 2 + 3 * std::sin(0.45 * t) + 0.5 * noise(random);
        points.push_back({t, x, precise ? 0.02 : 2.0});
    }
    return {points};
}

TEST(WeightedFit, TheErrorsDecideWhichCycleIsFitted) {
    AnalysisState plain = stateOf(preciseAndRoughPoints(), false);
    // Both calls use seed 6, so the two states hold identical points.
    AnalysisState weighted = stateOf(preciseAndRoughPoints(), true);
    Mt24RandomSource random(1);
    MyBrain(plain, random);
    // Without errors, the larger swing at 0.45 wins.
    EXPECT_NEAR(plain.FitB, 0.45, 0.01);

    EXPECT_EQ(methodFor(weighted, {}), FitMethod::Periodogram);
    const FitOutcome outcome = MyBrain(weighted, random);
    EXPECT_EQ(outcome.method, FitMethod::Periodogram);
    EXPECT_NEAR(weighted.FitB, 1.3, 1e-3);
    EXPECT_NEAR(weighted.FitA(1), 1, 0.02);
    // The stored deviation must equal the measure recomputed from the fitted parameters.
    EXPECT_DOUBLE_EQ(weighted.FitDeviation, GeneralOtnOtkl(weighted));
    ASSERT_TRUE(outcome.assessment.sigma.B);
    EXPECT_LT(*outcome.assessment.sigma.B, 1e-3);

    // The search asked for (with or without the refinement) only points the weighted refinement to
    // valleys: the answer is the same.
    for (const bool refine : {true, false}) {
        AnalysisState searched = stateOf(preciseAndRoughPoints(), true);
        // A different seed here also shows that the search's answer does not depend on the seed.
        Mt24RandomSource seed(2);
        const FitOutcome search = MyBrain(searched, seed, {.method = FitMethod::Search, .refine = refine});
        EXPECT_EQ(search.method, FitMethod::Search);
        EXPECT_TRUE(near(searched.FitB, weighted.FitB, 1e-9)) << refine;
        EXPECT_TRUE(near(searched.FitDeviation, weighted.FitDeviation, 1e-12)) << refine;
    }
}

TEST(WeightedFit, StandardErrorsMatchTheScatterOfRepeatedFits) {
    // Errors alternating 0.1 and 1: a fit that ignored them, or weighed its noise wrongly, would
    // misjudge the scatter of B by far more than the tolerance.
    constexpr int kRepeats = 150;
    const auto alternating = [](int k) { return k % 2 == 0 ? 0.1 : 1.0; };
    double sum = 0, squares = 0, reported = 0;
    for (int r = 0; r < kRepeats; ++r) {
        // Each repeat draws fresh noise from seeds 100 to 249 at the same true B of 0.9.
        AnalysisState s = stateOf({noisySine(120, 60, 0.9, 1, 0.5, 100 + static_cast<std::uint64_t>(r), alternating)}, true);
        Mt24RandomSource random(1);
        const FitOutcome outcome = MyBrain(s, random);
        ASSERT_TRUE(outcome.assessment.sigma.B);
        sum += s.FitB, squares += s.FitB * s.FitB;
        reported += *outcome.assessment.sigma.B;
    }
    const double mean = sum / kRepeats;
    // This is the sample standard deviation: (sum of squares - n * mean^2) / (n - 1), all under
    // the root.
    const double scatter = std::sqrt((squares - kRepeats * mean * mean) / (kRepeats - 1));
    // The mean must lie within three standard errors of the true value.
    EXPECT_NEAR(mean, 0.9, 3 * scatter / std::sqrt(kRepeats));
    // On average, the reported error must come within 20% of the scatter actually observed.
    EXPECT_NEAR(reported / kRepeats / scatter, 1, 0.2);
}

TEST(WeightedFit, AllTheWeightOnOneValueIsRefused) {
    // Errors 1e200 times the smallest weigh nothing: one value carries the process, with no spread.
    AnalysisState s = stateOf({{{0, 5, 1}, {1, 1, 1e200}, {2, 2, 1e200}, {3, 4, 1e200}}}, true);
    Mt24RandomSource random(1);
    const FitOutcome outcome = MyBrain(s, random);
    EXPECT_EQ(outcome.status, FitStatus::Refused);
    // constantProcesses lists process numbers from 1, as the state does.
    EXPECT_EQ(outcome.constantProcesses, std::vector<int>{1});
}

}  // namespace
}  // namespace velmora
