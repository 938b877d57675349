/*
 * Checks that Dispersions stores each process's population variance in its Dispersion slot,
 * dividing by the point count. For example, 1, 2, 3, 4 has mean 2.5 and squared deviations summing
 * to 5, so 5 / 4 = 1.25. Slots past ProcessCount keep whatever they held.
 */
#include "data/dispersions.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/reader.h"
#include "data/temp_dir.h"

namespace velmora {
namespace {

struct DispersionCase {
    std::vector<double> values;
    double expected;
};

TEST(Dispersions, PopulationVariancePerProcess) {
    const std::vector<DispersionCase> cases = {
        {{1, 2, 3, 4}, 1.25},
        {{7}, 0},
        {{3, 3, 3}, 0},
        {{-1, 1}, 1},
        {{0.1, 0.2, 0.3}, 0.0066666666666666671},
    };
    AnalysisState s;
    s.ProcessCount = static_cast<int>(cases.size());
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const auto& values = cases[static_cast<std::size_t>(p - 1)].values;
        s.PointCount(p) = static_cast<int>(values.size());
        for (int k = 1; k <= s.PointCount(p); ++k) s.ObsValue(p, k) = values[static_cast<std::size_t>(k - 1)];
    }
    s.Dispersion(s.ProcessCount + 1) = 99;  // beyond ProcessCount: left alone

    Dispersions(s);

    for (int p = 1; p <= s.ProcessCount; ++p) {
        EXPECT_DOUBLE_EQ(s.Dispersion(p), cases[static_cast<std::size_t>(p - 1)].expected) << "process " << p;
    }
    EXPECT_EQ(s.Dispersion(1), 1.25);
    EXPECT_EQ(s.Dispersion(s.ProcessCount + 1), 99);
}

// An empty file leaves the error pattern, the values 1 to 50 twice, whose variance is (50² - 1) /
// 12 = 208.25.
TEST(Dispersions, ErrorPattern) {
    const testing::TempDir dir;
    dir.write("empty.txt", "");
    AnalysisState s;
    s.DataDir = dir.path().string();
    s.DataFile = "empty.txt";
    Mt24RandomSource random(1);
    MyRead(s, random);
    Dispersions(s);
    EXPECT_EQ(s.Dispersion(1), 208.25);
}

}  // namespace
}  // namespace velmora
