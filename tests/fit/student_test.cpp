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

// The intervals printed by every fit rest on these bits: the quantile is a bisection to the last
// bit, and however it is sped up it must stop on the same double. Taken from the plain bisection.
TEST(StudentQuantile, KeepsTheBisectionsLastBits) {
    const struct {
        double probability, degrees, quantile;
    } table[] = {
        {0.975, 0.5, 0x1.491d8760e116ap+7},   {0.975, 0.75, 0x1.cbf131eb24e46p+4},  {0.975, 1, 0x1.96993aacc4d1ep+3},
        {0.975, 2.5, 0x1.c98e4a347269ep+1},   {0.975, 7, 0x1.2eac01e9f5b1ap+1},     {0.975, 29.3, 0x1.05ac4aa471ab6p+1},
        {0.975, 97.3, 0x1.fc11c1145d036p+0},  {0.975, 310.75, 0x1.f7b66c81e6c7ep+0}, {0.975, 999.9, 0x1.f65bde9d39c5ep+0},
        {0.975, 4321.5, 0x1.f5e42f7264e72p+0}, {0.975, 200000, 0x1.f5c0fa1f67dbep+0}, {0.6, 1, 0x1.4cb7bfb4961aep-2},
        {0.6, 4321.5, 0x1.03718304a774ep-2},  {0.999, 0.5, 0x1.91c11d99f06d2p+16},  {0.999, 97.3, 0x1.968af01cfef0ap+1},
    };
    for (const auto& row : table) {
        EXPECT_EQ(studentQuantile(row.probability, row.degrees), row.quantile) << row.probability << " at " << row.degrees;
        EXPECT_EQ(studentQuantile(1 - row.probability, row.degrees), -row.quantile) << row.probability << " at " << row.degrees;
    }
}

}  // namespace
}  // namespace velmora
