// Student's t quantiles against tables (whole degrees, from the closed-form distribution function
// of whole degrees of freedom) and the closed forms of 1 and 2 degrees of freedom.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fit/student.h"

namespace velmora {
namespace {

TEST(StudentQuantile, MatchesTheTables) {
    const struct {
        double probability, degrees, quantile;
    } table[] = {
        {0.975, 1, 12.7062047361747}, {0.975, 2, 4.30265272974946}, {0.975, 3, 3.18244630528371},
        {0.975, 5, 2.57058183563631}, {0.975, 10, 2.22813885198627}, {0.975, 29, 2.04522964213270},
        {0.975, 30, 2.04227245630124}, {0.975, 120, 1.97993040508245}, {0.995, 4, 4.60409487134999},
        {0.95, 8, 1.85954803753090}, {0.9995, 3, 12.9239786366867}, {0.025, 10, -2.22813885198627},
        {0.975, INFINITY, 1.95996398454005}, {0.5, 7, 0},
    };
    for (const auto& row : table) {
        EXPECT_NEAR(studentQuantile(row.probability, row.degrees), row.quantile, 1e-10 * (1 + std::fabs(row.quantile)))
            << row.probability << " at " << row.degrees;
    }
    EXPECT_DOUBLE_EQ(studentFactor95(10), studentQuantile(0.975, 10));
}

// The exact quantiles of 1 degree (Cauchy) and 2 degrees, in the far tails too, and fractional
// degrees in between (the effective counts that combined errors have).
TEST(StudentQuantile, FollowsTheClosedFormsAndOrdersFractionalDegrees) {
    for (const double p : {0.6, 0.9, 0.975, 0.999, 1 - 1e-9, 0.1}) {
        // tan(pi (p - 1/2)) written with 1 - p, which is exact where p - 1/2 is not.
        const double cauchy = p > 0.5 ? 1 / std::tan(std::numbers::pi * (1 - p)) : -1 / std::tan(std::numbers::pi * p);
        EXPECT_NEAR(studentQuantile(p, 1), cauchy, 1e-9 * std::fabs(cauchy)) << p;
        const double two = (2 * p - 1) * std::sqrt(2 / (4 * p * (1 - p)));
        EXPECT_NEAR(studentQuantile(p, 2), two, 1e-9 * std::fabs(two)) << p;
    }
    double previous = INFINITY;
    for (const double degrees : {0.25, 0.5, 1.0, 1.5, 2.0, 6.5, 40.0}) {
        const double t = studentFactor95(degrees);
        EXPECT_TRUE(std::isfinite(t)) << degrees;
        EXPECT_LT(t, previous) << degrees;
        previous = t;
    }
    for (const auto& [p, degrees] : {std::pair{0.0, 5.0}, {1.0, 5.0}, {0.5, 0.0}, {0.975, -1.0}, {NAN, 3.0}, {0.9, NAN}})
        EXPECT_TRUE(std::isnan(studentQuantile(p, degrees))) << p << " " << degrees;
}

}  // namespace
}  // namespace velmora
