#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/random_source.h"
#include "fit/fast_deviation.h"
#include "fit/fit_cases.h"
#include "fit/measures.h"
#include "fit/search.h"

namespace velmora {
namespace {

struct Shift {
    const char* name;
    double level, origin;
    double unit = 1;  // times multiplied by it: 86400 turns days into seconds
};

constexpr Shift kShifts[] = {{"none", 0, 0},
                             {"level 1e6", 1e6, 0},
                             {"Julian days", 0, 2451545},
                             {"seconds", 0, 0, 86400},
                             {"Unix seconds and level 1e6", 1e6, 1.7e9, 86400}};

AnalysisState shifted(const AnalysisState& plain, const Shift& shift) {
    AnalysisState s = plain;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            s.ObsTime(p, k) = s.ObsTime(p, k) * shift.unit + shift.origin;
            s.ObsValue(p, k) += shift.level;
        }
    }
    Dispersions(s);
    return s;
}

// A frequency, level and phase found on the centred data, converted back, give the data the same
// measure: the frequency scales with the unit, the level moves by the centre and the phase by B times
// the origin, to far below what 2 pi written to ten digits would lose over a billion radians.
TEST(CentredSearch, LevelsAndPhasesConvertBackToTheData) {
    AnalysisState plain;
    testing::generate(plain, testing::SinusoidSet{2, 20, 30, 0.2, 0.9, 20, 0.5}, 5);
    for (const Shift& shift : kShifts) {
        SCOPED_TRACE(shift.name);
        AnalysisState s = shifted(plain, shift);
        const fast::Centring centring = fast::centringOf(s);
        const auto problem = fast::problemOf(s, centring);
        // Far levels and origins leave nothing that the sums could not serve.
        EXPECT_FALSE(problem->exactOnly);
        // Seconds are scaled towards a step of 1, so their frequencies are those of days again.
        EXPECT_EQ(centring.timeExponent > 0, shift.unit > 1);
        for (const double centredB : {0.61, -0.37}) {
            const double b = fast::uncentredFrequency(centring, centredB);
            for (int p = 1; p <= s.ProcessCount; ++p) {
                const double centredM = 0.4 * p - 0.3, a = 1.3, centredC = 2.5;
                const double onCentred = fast::exactProcess(problem->process[p - 1], centredM, a, centredB, centredC);
                double m = centredM, c = centredC;
                fast::uncentre(centring, p, b, m, c);
                s.FitB = b, s.FitM(p) = m, s.FitA(p) = a, s.FitC(p) = c;
                EXPECT_NEAR(OtnOtkl(s, p), onCentred, 1e-6 * std::max(1.0, onCentred)) << "b " << b << " process " << p;
            }
        }
    }
}

// The default fit answers alike wherever the data lie.
TEST(CentredSearch, TheDefaultFitIsTheSameAtAFarLevelAndTimeOrigin) {
    for (const std::uint64_t seed : {3, 8}) {
        AnalysisState plain;
        testing::generate(plain, testing::SinusoidSet{2, 15, 40, 0.1, 1.0, 25, 0.4}, seed);
        Mt24RandomSource plainDraws(seed);
        MyBrain(plain, plainDraws, {.threads = 1});
        for (const Shift& shift : kShifts) {
            if (shift.origin > 1e8) continue;  // there the measure itself rounds B * t to 1e-7
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << shift.name);
            AnalysisState s = shifted(plain, shift);
            Mt24RandomSource draws(seed);
            MyBrain(s, draws, {.threads = 1});
            EXPECT_NEAR(s.FitB * shift.unit, plain.FitB, 1e-8 * plain.FitB);
            EXPECT_NEAR(s.FitDeviation, plain.FitDeviation, 1e-7 * plain.FitDeviation);
            for (int p = 1; p <= s.ProcessCount; ++p) {
                EXPECT_NEAR(s.FitM(p) - shift.level, plain.FitM(p), 1e-6);
                EXPECT_NEAR(s.FitA(p), plain.FitA(p), 1e-6 * plain.FitA(p));
            }
        }
    }
}

}  // namespace
}  // namespace velmora
