// How sure the answer is, as the text and the JSON say it: the false-alarm probability line and
// the amplitudes' p-values after the standard errors and warnings, in both languages; the JSON's
// fap, fap_method and per-process p.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "data/dispersions.h"
#include "fit/search.h"
#include "report/result_document.h"
#include "report/result_text.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;

// Builds a reproducible two-process set (seed 3): times near each integer 1..30 with a small
// cosine jitter, unit normal noise on both, and a sine of the given amplitude only in process 1.
// Dispersions is applied after all observations are filled.
AnalysisState sinusoid(double amplitude) {
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise;
    AnalysisState s;
    s.ProcessCount = 2;
    for (int p = 1; p <= 2; ++p) {
        s.PointCount(p) = 30;
        for (int k = 1; k <= 30; ++k) {
            s.ObsTime(p, k) = k + 0.25 * std::cos(3.0 * k);
            s.ObsValue(p, k) = (p == 1 ? amplitude : 0.0) * std::sin(0.8 * s.ObsTime(p, k)) + noise(random);
        }
    }
    Dispersions(s);
    return s;
}

TEST(SignificanceText, FollowsTheWarningsInEitherLanguage) {
    AnalysisState s = sinusoid(4);
    // A fixed seed keeps the search, and so the p-values, the same on every run.
    Mt24RandomSource random(1);
    const FitOutcome outcome = MyBrain(s, random);
    const std::string russian = resultText(s, outcome.assessment);
    const std::string english = resultText(s, outcome.assessment, Language::English);
    const std::string fap = probabilityText(outcome.assessment.significance.fap);
    // Lines are joined with CR LF; the FAP line is matched whole, including its verdict.
    EXPECT_THAT(russian, HasSubstr("\r\nВероятность ложной тревоги: " + fap + " (частота значима)\r\n"));
    EXPECT_THAT(english, HasSubstr("\r\nFalse-alarm probability: " + fap + " (the frequency is significant)\r\n"));
    // amplitudeP is zero-based, so index 1 is process 2.
    const std::string second = probabilityText(outcome.assessment.significance.amplitudeP[1]);
    EXPECT_THAT(english, HasSubstr("Significance of the processes' amplitudes (p): 1) "));
    // The p-value line is followed by an empty line.
    EXPECT_THAT(english, HasSubstr("; 2) " + second + "\r\n\r\n"));
    // The second process is noise beside a clear first: its warning comes before the lines on significance.
    EXPECT_LT(english.find("Warning: the amplitude of process 2"), english.find("False-alarm probability"));

    // Shown with two significant digits, e.g. 3.21e-5 gives "3.2e-05" and 0.0412 gives "0.041"; a
    // probability as small as 1e-30 prints as "< 1e-16".
    EXPECT_EQ(probabilityText(3.21e-5), "3.2e-05");
    EXPECT_EQ(probabilityText(0.0412), "0.041");
    EXPECT_EQ(probabilityText(1e-30), "< 1e-16");
}

TEST(SignificanceJson, TopHasTheFapAndEveryProcessItsP) {
    // With amplitude 0 both processes are pure noise.
    AnalysisState s = sinusoid(0);
    Mt24RandomSource random(1);
    const FitOutcome outcome = MyBrain(s, random);
    ReadOutcome load;
    const nlohmann::ordered_json json = resultJson(s, load, outcome, resultText(s, outcome.assessment));
    ASSERT_TRUE(json["fap"].is_number());
    EXPECT_DOUBLE_EQ(json["fap"].get<double>(), outcome.assessment.significance.fap);
    EXPECT_EQ(json["fap_method"], "baluev");
    for (int p = 0; p < 2; ++p) {
        ASSERT_TRUE(json["processes"][p]["p"].is_number());
        EXPECT_GT(json["processes"][p]["p"].get<double>(), 0);
    }
    bool warned = false;
    for (const auto& w : json["warnings"]) warned = warned || w["code"] == "not-significant";
    // The not-significant warning must appear exactly when the FAP exceeds 0.01, and not
    // otherwise.
    EXPECT_EQ(warned, outcome.assessment.significance.fap > 0.01);

    FitOutcome refused;
    refused.status = FitStatus::Refused;
    // A refused fit carries no FAP and no method name, both null.
    const nlohmann::ordered_json none = resultJson(s, load, refused, "");
    EXPECT_TRUE(none["fap"].is_null());
    EXPECT_TRUE(none["fap_method"].is_null());
}

}  // namespace
}  // namespace velmora
