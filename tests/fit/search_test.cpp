/*
 * Checks the fitting search against a literal search bit for bit, then checks the search's output
 * properties, its refusal of constant processes and the canonical form `normaliseFit` gives. In
 * each identity test, one generated `AnalysisState` is copied, both searches run from
 * `Mt24RandomSource`s seeded alike, and every Fit and Best field is compared by its bits. The next
 * draw from each source is compared too, so both must also have used the same number of draws.
 * Refinement is switched off in the real search so that its result is the search's own.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include "fit/fit_cases.h"
#include "fit/literal_search.h"
#include "fit/measures.h"
#include "fit/search.h"
#include "report/result_text.h"

namespace velmora {
namespace {

// Same bits, so that a difference of one ulp shows.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Covers all `kMaxProcesses` entries, not only the used ones, so that marked unused entries must
// match as well. Comparing bits means 0.0 and -0.0 count as different, while a NaN matches itself.
void expectSameFit(const AnalysisState& real, const AnalysisState& literal) {
    EXPECT_EQ(bits(real.FitB), bits(literal.FitB));
    EXPECT_EQ(bits(real.BestB), bits(literal.BestB));
    EXPECT_EQ(bits(real.FitDeviation), bits(literal.FitDeviation));
    EXPECT_EQ(bits(real.BestDeviation), bits(literal.BestDeviation));
    for (int p = 1; p <= kMaxProcesses; ++p) {
        EXPECT_EQ(bits(real.FitM(p)), bits(literal.FitM(p))) << "process " << p;
        EXPECT_EQ(bits(real.FitA(p)), bits(literal.FitA(p))) << "process " << p;
        EXPECT_EQ(bits(real.FitC(p)), bits(literal.FitC(p))) << "process " << p;
        EXPECT_EQ(bits(real.BestM(p)), bits(literal.BestM(p))) << "process " << p;
        EXPECT_EQ(bits(real.BestA(p)), bits(literal.BestA(p))) << "process " << p;
        EXPECT_EQ(bits(real.BestC(p)), bits(literal.BestC(p))) << "process " << p;
    }
}

// Entries above ProcessCount must come through untouched, so they start as a marker.
void markUnusedEntries(AnalysisState& s) {
    // Fit and Best get markers of opposite sign, so a Fit value copied into a Best slot, or the
    // reverse, also shows as a mismatch.
    for (int p = 1; p <= kMaxProcesses; ++p) {
        s.FitM(p) = s.FitA(p) = s.FitC(p) = 7.5;
        s.BestM(p) = s.BestA(p) = s.BestC(p) = -7.5;
    }
}

// Aggregate order matters for the positional cases below. For example, "highFrequency" ends {0, 0,
// 1, 2.5, 3.5}: no shift, no offset, scale 1, and B drawn from 2.5 to 3.5. "largeTimes" sets only
// `timeShift`, to 2e4.
struct IdentityCase {
    const char* name;
    int processes, minPoints, maxPoints;
    double noise;
    std::uint64_t dataSeed, drawSeed;
    // The generated set is then moved and stretched: t + timeShift, valueOffset + valueScale * y.
    double timeShift = 0, valueOffset = 0, valueScale = 1;
    double minB = 0.05, maxB = 1.0, maxTime = 20;
};

class SearchMatchesLiteral : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(SearchMatchesLiteral, BitForBit) {
    const IdentityCase& c = GetParam();
    AnalysisState literal;
    markUnusedEntries(literal);
    testing::SinusoidSet shape;
    shape.processes = c.processes;
    shape.minPoints = c.minPoints;
    shape.maxPoints = c.maxPoints;
    shape.noise = c.noise;
    shape.minB = c.minB;
    shape.maxB = c.maxB;
    shape.maxTime = c.maxTime;
    // The marker is set before generation; the check after the search shows whether entries above
    // `ProcessCount` survived both steps.
    testing::generate(literal, shape, c.dataSeed);
    for (int p = 1; p <= literal.ProcessCount; ++p) {
        for (int k = 1; k <= literal.PointCount(p); ++k) {
            literal.ObsTime(p, k) += c.timeShift;
            literal.ObsValue(p, k) = c.valueOffset + c.valueScale * literal.ObsValue(p, k);
        }
    }
    // Runs on the moved and scaled values, and runs before the copy, so both states start with the
    // same dispersions.
    Dispersions(literal);
    AnalysisState real = literal;

    Mt24RandomSource literalDraws(c.drawSeed);
    literal::MyBrain(literal, literalDraws);
    Mt24RandomSource realDraws(c.drawSeed);
    const FitOutcome outcome = MyBrain(real, realDraws, {.refine = false});

    EXPECT_EQ(outcome.status, FitStatus::Fitted);
    EXPECT_FALSE(outcome.refined);
    expectSameFit(real, literal);
    // Only checked when there is a slot beyond the last used process.
    if (c.processes < kMaxProcesses) {
        EXPECT_EQ(real.FitM(c.processes + 1), 7.5);
    }
    // Both consumed the same draws.
    EXPECT_EQ(realDraws.next(), literalDraws.next());
}

// Besides ordinary sets, data that push the fast scoring to its limits: frequencies far above the
// draws' mean (long frequency line searches with many doublings, bases retaken often), long time
// spans, a large level under a small amplitude (close calls settled literally), processes of two
// points, times far from 0 (large angles) and values or times too large for the sums (scored
// literally throughout).
INSTANTIATE_TEST_SUITE_P(
    Datasets, SearchMatchesLiteral,
    ::testing::Values(IdentityCase{"demoSized", 2, 5, 24, 0.5, 11, 101},
                      IdentityCase{"oneProcessTwoPoints", 1, 2, 2, 0.5, 12, 102},
                      IdentityCase{"exactSinusoids", 3, 10, 40, 0.0, 13, 103},
                      IdentityCase{"noisy", 4, 5, 60, 2.0, 14, 104},
                      IdentityCase{"full", 10, 100, 100, 0.5, 15, 105},
                      IdentityCase{"highFrequency", 3, 20, 40, 0.2, 16, 106, 0, 0, 1, 2.5, 3.5},
                      IdentityCase{"longTimeSpan", 2, 30, 60, 0.3, 17, 107, 0, 0, 1, 0.05, 1.0, 400},
                      IdentityCase{"largeLevelSmallAmplitude", 3, 10, 30, 0.5, 18, 108, 0, 1e5, 1e-3},
                      IdentityCase{"twoPointProcesses", 4, 2, 2, 0.5, 19, 109},
                      IdentityCase{"largeTimes", 2, 10, 30, 0.5, 20, 110, 2e4},
                      IdentityCase{"hugeTimes", 2, 10, 30, 0.5, 21, 111, 1e9},
                      IdentityCase{"hugeValues", 2, 10, 30, 0.5, 22, 112, 0, 0, 1e120},
                      // Processes of up to 40 points are scored by rotating their sines by tabled
                      // steps: long frequency line searches (large steps), long spans, many of them.
                      IdentityCase{"smallHighFrequency", 2, 6, 16, 0.3, 23, 113, 0, 0, 1, 6.0, 9.0},
                      IdentityCase{"smallLongTimeSpan", 2, 10, 30, 0.3, 24, 114, 0, 0, 1, 0.05, 1.0, 400},
                      IdentityCase{"tenSmallProcesses", 10, 2, 40, 0.5, 25, 115},
                      IdentityCase{"smallLargeLevel", 1, 5, 12, 0.5, 26, 116, 0, 1e5, 1e-3}),
    [](const auto& info) { return info.param.name; });

// Seeds 1 to 6 give `threads` = 1, 2, 0, 1, 2, 0, so each of these settings must reproduce the
// single-threaded literal result.
TEST(SearchMatchesLiteral, DemonstrationSets) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        AnalysisState literal;
        testing::generateDemo(literal, seed);
        AnalysisState real = literal;
        Mt24RandomSource literalDraws(seed * 7);
        literal::MyBrain(literal, literalDraws);
        Mt24RandomSource realDraws(seed * 7);
        MyBrain(real, realDraws, {.refine = false, .threads = static_cast<unsigned>(seed % 3)});
        SCOPED_TRACE(seed);
        expectSameFit(real, literal);
    }
}

// Searches started at once from several threads share the kept helper threads or, while those are
// busy, start their own; each still gives the literal result.
TEST(SearchMatchesLiteral, ConcurrentSearches) {
    // The literal results are computed first, on this thread alone, as the reference.
    constexpr int kSearches = 4;
    std::array<AnalysisState, kSearches> literal, real;
    for (int i = 0; i < kSearches; ++i) {
        testing::generateDemo(literal[i], 30 + i);
        real[i] = literal[i];
        Mt24RandomSource draws(40 + i);
        literal::MyBrain(literal[i], draws);
    }
    {
        // The block's end joins the jthreads before the comparison. Each thread writes only its
        // own `real[i]`.
        std::vector<std::jthread> searches;
        for (int i = 0; i < kSearches; ++i) {
            searches.emplace_back([&real, i] {
                // Each repeat reseeds the draws but starts from the fit the previous repeat left
                // in `real[i]`. The final comparison therefore passes only if those leftover Fit
                // values do not change the search's result.
                for (int repeat = 0; repeat < 3; ++repeat) {
                    Mt24RandomSource draws(40 + i);
                    MyBrain(real[i], draws, {.refine = false, .threads = 2 + static_cast<unsigned>(i % 2)});
                }
            });
        }
    }
    for (int i = 0; i < kSearches; ++i) {
        SCOPED_TRACE(i);
        expectSameFit(real[i], literal[i]);
    }
}

// Canonical form after both the bare search and the refined one: B and amplitudes non-negative,
// phases in [0, kFullTurn), and the Best deviation equal to the Fit deviation.
TEST(MyBrain, PropertiesAfterASearch) {
    AnalysisState s;
    testing::SinusoidSet shape;
    shape.processes = 3;
    testing::generate(s, shape, 21);
    for (const bool refine : {false, true}) {
        Mt24RandomSource random(5);
        MyBrain(s, random, {.refine = refine});
        EXPECT_GE(s.FitB, 0);
        EXPECT_EQ(s.FitDeviation, s.BestDeviation);
        EXPECT_LT(s.FitDeviation, 4);
        for (int p = 1; p <= s.ProcessCount; ++p) {
            EXPECT_GE(s.FitA(p), 0);
            EXPECT_GE(s.FitC(p), 0);
            EXPECT_LT(s.FitC(p), kFullTurn);
        }
    }
}

// Two different ways of being constant are tested: process 2 gets one repeated value, and process
// 3 is cut to a single point. `Dispersions` is rerun after these edits so that it sees them.
TEST(MyBrain, RefusesConstantProcessesAndLeavesTheFitAlone) {
    AnalysisState s;
    testing::SinusoidSet shape;
    shape.processes = 3;
    testing::generate(s, shape, 22);
    markUnusedEntries(s);
    s.FitB = 0.25;
    s.FitDeviation = 0.5;
    s.BestDeviation = 0.6;
    for (int k = 1; k <= s.PointCount(2); ++k) s.ObsValue(2, k) = 4;
    s.PointCount(3) = 1;
    Dispersions(s);
    // Snapshot taken after the preset fit and the markers, so the whole state must come through
    // the refusal unchanged.
    const AnalysisState before = s;

    Mt24RandomSource random(1);
    const FitOutcome outcome = MyBrain(s, random);

    EXPECT_EQ(outcome.status, FitStatus::Refused);
    EXPECT_EQ(outcome.constantProcesses, (std::vector<int>{2, 3}));
    EXPECT_EQ(refusalText(outcome),
              "Подбор не выполнен: все значения каждого из процессов 2, 3 одинаковы, их "
              "относительные отклонения не определены.\r\n\r\n");
    expectSameFit(s, before);
    EXPECT_EQ(s.FitDeviation, 0.5);
    EXPECT_EQ(s.BestDeviation, 0.6);
}

// With one process, the message uses the singular forms instead of a list.
TEST(MyBrain, RefusalNamesASingleConstantProcess) {
    AnalysisState s;
    s.ProcessCount = 1;
    s.PointCount(1) = 3;
    for (int k = 1; k <= 3; ++k) s.ObsTime(1, k) = k, s.ObsValue(1, k) = 2;
    Dispersions(s);
    Mt24RandomSource random(1);
    EXPECT_EQ(refusalText(MyBrain(s, random)),
              "Подбор не выполнен: все значения процесса 1 одинаковы, его относительное отклонение "
              "не определено.\r\n\r\n");
}

// `a`, `b` and `c` are amplitude, frequency and phase as given; the want* fields are the values
// expected after normalisation.
struct NormaliseCase {
    double a, b, c;
    double wantA, wantB, wantC;
};

TEST(NormaliseFit, KeptRestartsComeOutCanonical) {
    // Each expected phase is written as the exact chain of double operations, so that `EXPECT_EQ`
    // can hold bitwise. A negative amplitude adds a half turn to the phase. A negative frequency
    // turns the phase c into -c + kHalfTurn. The phase is then stepped by whole turns into [0,
    // kFullTurn). Example: -2, -0.5, 1 gives 1 + π, then -(1 + π) + π = -1, then -1 + 2π ≈ 5.2832.
    // A phase of exactly kFullTurn becomes 0, and an all-zero input stays all zero.
    const NormaliseCase cases[] = {
        {-2, 0.5, 1, 2, 0.5, 1 + kHalfTurn},
        {2, -0.5, 1, 2, 0.5, -1 + kHalfTurn},
        {-2, -0.5, 1, 2, 0.5, (-(1 + kHalfTurn) + kHalfTurn) + kFullTurn},
        // Both changes, amplitude first: the other order differs in the last bits.
        {-2, -0.5, 13, 2, 0.5, (((-(13 + kHalfTurn) + kHalfTurn) + kFullTurn) + kFullTurn) + kFullTurn},
        {2, 0.5, -7, 2, 0.5, (-7 + kFullTurn) + kFullTurn},
        {2, 0.5, 13, 2, 0.5, (13 - kFullTurn) - kFullTurn},
        {2, 0.5, kFullTurn, 2, 0.5, 0},
        {0, 0, 0, 0, 0, 0},
    };
    for (const NormaliseCase& c : cases) {
        AnalysisState s;
        s.ProcessCount = 1;
        s.FitA(1) = c.a;
        s.FitB = c.b;
        s.FitC(1) = c.c;
        s.FitC(2) = -3;  // beyond ProcessCount: untouched
        normaliseFit(s);
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
        EXPECT_EQ(s.FitA(1), c.wantA);
        EXPECT_EQ(s.FitB, c.wantB);
        EXPECT_EQ(s.FitC(1), c.wantC);
        EXPECT_EQ(s.FitC(2), -3);
    }
    // The worked values.
    AnalysisState s;
    s.ProcessCount = 1;
    s.FitA(1) = -2, s.FitB = -0.5, s.FitC(1) = 1;
    normaliseFit(s);
    EXPECT_DOUBLE_EQ(s.FitC(1), 5.283185307);
}

}  // namespace
}  // namespace velmora
