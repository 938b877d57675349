#include <gtest/gtest.h>

#include <cmath>

#include "fit/fit_cases.h"
#include "fit/literal_search.h"
#include "fit/measures.h"

namespace velmora {
namespace {

// Process 1 lies exactly on 1 + 2*sin(0.5t + 0.3); process 2 has values 1, 2, 3, 4 (dispersion 1.25).
AnalysisState twoProcesses() {
    AnalysisState s;
    s.ProcessCount = 2;
    s.FitB = 0.5;
    s.PointCount(1) = 6;
    for (int k = 1; k <= 6; ++k) {
        s.ObsTime(1, k) = 1.5 * k;
        s.ObsValue(1, k) = 1 + 2 * std::sin(0.5 * s.ObsTime(1, k) + 0.3);
    }
    s.FitM(1) = 1, s.FitA(1) = 2, s.FitC(1) = 0.3;
    s.Dispersion(1) = 1.7;
    s.PointCount(2) = 4;
    for (int k = 1; k <= 4; ++k) s.ObsTime(2, k) = k, s.ObsValue(2, k) = k;
    s.Dispersion(2) = 1.25;
    s.FitM(2) = 2.5, s.FitA(2) = 0, s.FitC(2) = 0;
    return s;
}

TEST(OtnOtkl, ExactFitConstantFitAndWorseThanConstant) {
    AnalysisState s = twoProcesses();
    EXPECT_EQ(OtnOtkl(s, 1), 0);
    EXPECT_DOUBLE_EQ(OtnOtkl(s, 2), 1);
    s.FitM(2) = 10;  // far from every value: above 1, nothing caps it
    EXPECT_DOUBLE_EQ(OtnOtkl(s, 2), (81.0 + 64 + 49 + 36) / 4 / 1.25);
}

TEST(OtnOtkl, ComputedInTwoDivisionsInPointOrder) {
    AnalysisState s = twoProcesses();
    s.FitM(2) = 0.1, s.FitA(2) = 0.7, s.FitC(2) = 0.2;
    double sum = 0;
    for (int k = 1; k <= 4; ++k) {
        const double f = 0.1 + 0.7 * std::sin(0.5 * k + 0.2);
        sum = sum + (f - k) * (f - k);
    }
    EXPECT_EQ(OtnOtkl(s, 2), sum / 4 / 1.25);
    // Points beyond PointCount do not count.
    s.ObsValue(2, 5) = 1e9;
    EXPECT_EQ(OtnOtkl(s, 2), sum / 4 / 1.25);
}

TEST(GeneralOtnOtkl, PlainMeanWhateverThePointCounts) {
    AnalysisState s = twoProcesses();
    s.FitM(1) = 0;
    const double first = OtnOtkl(s, 1);
    EXPECT_EQ(GeneralOtnOtkl(s), (first + OtnOtkl(s, 2)) / 2);
    s.ProcessCount = 1;
    EXPECT_EQ(GeneralOtnOtkl(s), first);
}

TEST(GeneralOtnOtkl, MeanOfPointTwoAndPointFour) {
    // Process 1 at 0.2 and process 2 at 0.4 of their dispersions, with 6 and 4 points.
    AnalysisState s = twoProcesses();
    s.FitA(1) = 0, s.FitM(1) = 0;
    s.Dispersion(1) = OtnOtkl(s, 1) * s.Dispersion(1) / 0.2;
    s.Dispersion(2) = 1.25 / 0.4;
    EXPECT_NEAR(GeneralOtnOtkl(s), 0.3, 1e-15);
}

// The search is held bit for bit against the literal one, which has measures of its own; these
// keep the program's measures on the same arithmetic, to the last bit, at trial values of every
// kind (large levels, far times, negative amplitudes and frequencies).
TEST(Measures, AgreeBitForBitWithTheStatedArithmetic) {
    std::mt19937_64 engine(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const double firstTime : {0.0, 2.46e6, 1.7e9}) {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            AnalysisState s;
            testing::SinusoidSet shape{3, 2, 100, 0.05, 3, 50, 0.5, firstTime};
            testing::generate(s, shape, seed);
            for (int trial = 0; trial < 20; ++trial) {
                s.FitB = 3 * unit(engine);
                for (int p = 1; p <= s.ProcessCount; ++p) {
                    s.FitM(p) = 1e3 * unit(engine), s.FitA(p) = 10 * unit(engine), s.FitC(p) = 20 * unit(engine);
                }
                for (int p = 1; p <= s.ProcessCount; ++p) ASSERT_EQ(OtnOtkl(s, p), literal::OtnOtkl(s, p));
                ASSERT_EQ(GeneralOtnOtkl(s), literal::GeneralOtnOtkl(s));
            }
        }
    }
}

}  // namespace
}  // namespace velmora
