/*
 * Checks the number texts of the reports: MyStr for doubles and floats, standardForm, which drops
 * the zero before the point, and roundedText, which rounds to a count of significant digits. One
 * shared table of cases is also run under comma-decimal C locales, where not a character may
 * change.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "report/locale_scope.h"
#include "report/number_text.h"

namespace velmora {
namespace {

struct Case {
    double value;
    const char* text;
};

// Static, so the plain test and the locale test run the same table. It pins the sign rules: a
// leading space for positive numbers of 1 or more and none below 1, -0.0 written as 0 but -1e-15
// as -0, and E+ notation from 1e15.
const std::vector<Case>& workedExamplesAndBoundaries() {
    static const std::vector<Case> cases = {
        {0.5, "0.5"},
        {-0.25, "-0.25"},
        {-0.75, "-0.75"},
        {0, "0"},
        {-0.0, "0"},
        {3, " 3"},
        {12.75, " 12.75"},
        {-12.75, "-12.75"},
        {1, " 1"},
        {-1, "-1"},
        {1.0 / 3, "0.3333333333333"},
        {2.0 / 3, "0.6666666666667"},
        {0.99999999999999, "1"},
        {-0.99999999999999, "-1"},
        {-0.000001, "-0.000001"},
        {1e-15, "0"},
        {-1e-15, "-0"},
        {0.777, "0.777"},
        {0.0123, "0.0123"},
        {12.566370614, " 12.566370614"},
        {6.283185307 / 0.5, " 12.566370614"},
        {100, " 100"},
        {123456789012345, " 123456789012345"},
        {1234567890123456, " 1.23456789012346E+15"},
        {1e15, " 1E+15"},
        {-2.5e20, "-2.5E+20"},
        {999999999999999.9, " 1E+15"},
        {0.1 + 0.2, "0.3"},
        {1.5e-7, "0.00000015"},
        {123.456789012345678, " 123.456789012346"},
    };
    return cases;
}

TEST(MyStr, WorkedExamplesAndBoundaries) {
    for (const auto& c : workedExamplesAndBoundaries()) {
        EXPECT_EQ(MyStr(c.value), c.text) << "value " << c.value;
    }
}

TEST(MyStr, SinglePrecisionKeepsSevenDigits) {
    EXPECT_EQ(MyStr(1.0f / 3), "0.33333");
    EXPECT_EQ(MyStr(12.75f), " 12.75");
    EXPECT_EQ(MyStr(0.1f), "0.1");
    EXPECT_EQ(MyStr(1234.5678f), " 1234.568");
}

TEST(StandardForm, WritesNoDigitBeforeThePointBelowOne) {
    EXPECT_EQ(standardForm(0.5), " .5");
    EXPECT_EQ(standardForm(-0.000001), "-.000001");
    EXPECT_EQ(standardForm(10.5), " 10.5");
}

TEST(RoundedText, RoundsToTheNearestNotTowardsZero) {
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {0.05861, 2, "0.059"},  {0.05849, 2, "0.058"}, {-0.05861, 2, "-0.059"}, {0.996, 2, "1"},
        {9.96, 2, "10"},        {1278, 2, "1300"},     {1234, 2, "1200"},       {2.71828, 4, "2.718"},
        {0.0001236, 3, "0.000124"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundedText(c.value, c.digits), c.text) << c.value << " to " << c.digits;
}

using testing::LocaleScope;

TEST(MyStr, WritesAPointUnderACommaLocale) {
    for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const LocaleScope scope(locale);
        // GTEST_SKIP returns from the whole test, so a missing first locale also skips the second;
        // the scope still restores the previous locale as it ends.
        if (!scope.active()) GTEST_SKIP() << locale << " is not installed (make deps generates it)";
        for (const auto& c : workedExamplesAndBoundaries()) {
            EXPECT_EQ(MyStr(c.value), c.text) << "value " << c.value;
        }
        EXPECT_EQ(MyStr(1234.5678f), " 1234.568");
        // Float exponents are written with two digits, as E+07.
        EXPECT_EQ(MyStr(-3.25e7f), "-3.25E+07");
    }
}

}  // namespace
}  // namespace velmora
