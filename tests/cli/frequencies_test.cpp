// Several shared frequencies through velmora-cli: fit --frequencies (JSON, CSV, batch), the
// residuals' periodogram, and the options' usage errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;

// Three processes sharing B = 1.3 and B = 0.47 (examples/make_two_frequencies.py).
const std::string kTwoFrequencies = quoted(VELMORA_EXAMPLES_DIR "/two_frequencies.txt");
// The frequencies the example data was generated with, in the order the fit lists its terms, so
// term k is checked against kTrueB[k] with 1.3 first.
constexpr double kTrueB[] = {1.3, 0.47};

// Rebuilds one process's fitted value at time t from the fit's JSON: the process's M, plus for
// each term k its own A and C with the shared B from the top-level terms array. For example, M = 2
// and one term with A = 1, B = 0.5, C = 0 at t = π gives 2 + sin(π/2) = 3. The process index is
// zero-based.
double modelAt(const nlohmann::json& document, std::size_t process, double t) {
    const auto& p = document["processes"][process];
    double value = p["M"].get<double>();
    // The loop runs over the process's terms but reads B from document["terms"][k], so it relies
    // on both arrays listing the terms in the same order.
    for (std::size_t k = 0; k < p["terms"].size(); ++k) {
        value += p["terms"][k]["A"].get<double>() *
                 std::sin(document["terms"][k]["B"].get<double>() * t + p["terms"][k]["C"].get<double>());
    }
    return value;
}

TEST(CliFrequencies, TwoFrequenciesRecoveredWithinTheirErrors) {
    // A fixed seed makes the run repeatable, so the single fit and the batch run below can be
    // compared field by field with this one.
    const CliRun run = runCli("fit --seed 1 --json --frequencies 2 " + kTwoFrequencies);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json["frequencies"], 2);
    ASSERT_EQ(json["terms"].size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& term = json["terms"][k];
        const double sigma = term["sigma"].get<double>();
        EXPECT_GT(sigma, 0);
        // Each frequency must lie within three of its own standard errors of the generating value:
        // a sigma of 0.002 allows |B - 1.3| up to 0.006.
        EXPECT_LE(std::fabs(term["B"].get<double>() - kTrueB[k]), 3 * sigma) << term.dump();
        EXPECT_LT(term["fap"].get<double>(), 0.01);
        EXPECT_EQ(term["label"], "");
    }
    // The first term is the document's single-frequency fields.
    EXPECT_EQ(json["B"], json["terms"][0]["B"]);
    EXPECT_EQ(json["sigma"]["B"], json["terms"][0]["sigma"]);
    double meanDeviation = 0;
    for (const auto& process : json["processes"]) {
        // Dividing by 3 averages over the example's three processes, so the check after the loop
        // holds only for exactly three.
        meanDeviation += process["deviation"].get<double>() / 3;
        ASSERT_EQ(process["terms"].size(), 2u);
        EXPECT_EQ(process["A"], process["terms"][0]["A"]);
        EXPECT_EQ(process["C"], process["terms"][0]["C"]);
        EXPECT_EQ(process["sigma"]["A"], process["terms"][0]["sigma"]["A"]);
    }
    EXPECT_NEAR(meanDeviation, json["deviation"].get<double>(), 1e-12) << "each process's deviation is the whole model's";
    // The whole model explains what the single frequency left, and the text lists both.
    const auto single = nlohmann::json::parse(runCli("fit --seed 1 --json " + kTwoFrequencies).out);
    EXPECT_FALSE(single.contains("terms"));
    EXPECT_FALSE(single.contains("frequencies"));
    // The two-frequency model must at least halve the single fit's deviation: 0.2 against 0.5
    // passes, while 0.3 against 0.5 fails.
    EXPECT_LT(json["deviation"].get<double>(), 0.5 * single["deviation"].get<double>());
    const std::string text = json["text"];
    // rfind with position 0 returns 0 only when text begins with the single fit's text, so this
    // checks a prefix.
    EXPECT_EQ(text.rfind(single["text"].get<std::string>(), 0), 0u) << "the single fit's text first";
    // The text is Russian by default, and the second term's line shows B rounded to the generating
    // 0.47.
    EXPECT_THAT(text, ::testing::HasSubstr("f2: частота B = 0.47"));

    // batch gives the same model, one line per file.
    const CliRun batch = runCli("batch --jobs 1 --seed 1 --frequencies 2 " + kTwoFrequencies);
    ASSERT_EQ(batch.status, 0) << batch.err;
    const auto line = nlohmann::json::parse(batch.out);
    // Comparing the whole terms arrays requires batch to give the same B, sigma and fap as fit
    // under the same seed.
    EXPECT_EQ(line["terms"], json["terms"]);
}

TEST(CliFrequencies, CsvIsFittedFromTheWholeModel) {
    // The JSON fit with the same seed is the reference model that each CSV row is recomputed from.
    const auto json = nlohmann::json::parse(runCli("fit --seed 1 --json --frequencies 2 " + kTwoFrequencies).out);
    const CliRun run = runCli("fit --seed 1 --csv --frequencies 2 " + kTwoFrequencies);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream rows(run.out);
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "process,time,observed,fitted,residual");
    int count = 0;
    while (std::getline(rows, row)) {
        int process = 0;
        double t = 0, observed = 0, fitted = 0, residual = 0;
        // sscanf returns the number of fields it converted, so 5 means the row had all its
        // columns.
        ASSERT_EQ(std::sscanf(row.c_str(), "%d,%lf,%lf,%lf,%lf", &process, &t, &observed, &fitted, &residual), 5) << row;
        // CSV rows number processes from 1, while modelAt indexes the JSON array from 0.
        EXPECT_NEAR(fitted, modelAt(json, static_cast<std::size_t>(process - 1), t), 1e-9) << row;
        EXPECT_DOUBLE_EQ(residual, observed - fitted) << row;
        ++count;
    }
    // One row per observation: 180 in all for the example file.
    EXPECT_EQ(count, 180);
}

TEST(CliFrequencies, ResidualsShowTheSecondFrequencyDeepest) {
    const auto data = nlohmann::json::parse(runCli("periodogram --seed 1 --json " + kTwoFrequencies).out);
    // Without the option, the strongest frequency, 1.3, gives the deepest minimum.
    EXPECT_NEAR(data["minima"][0]["B"].get<double>(), kTrueB[0], 0.02);
    EXPECT_FALSE(data.contains("residuals_after"));

    const CliRun run = runCli("periodogram --seed 1 --json --residuals-after 1 " + kTwoFrequencies);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto residuals = nlohmann::json::parse(run.out);
    // Once the first frequency is fitted and taken out, the second, 0.47, becomes the deepest
    // minimum, and residuals_after lists the frequency that was removed.
    EXPECT_NEAR(residuals["minima"][0]["B"].get<double>(), kTrueB[1], 0.02);
    ASSERT_EQ(residuals["residuals_after"].size(), 1u);
    EXPECT_NEAR(residuals["residuals_after"][0].get<double>(), kTrueB[0], 0.02);
    // frequencies and deviations are parallel arrays: one deviation per grid frequency.
    EXPECT_EQ(residuals["frequencies"].size(), residuals["deviations"].size());

    // Text and CSV carry the same periodogram.
    const CliRun text = runCli("periodogram --seed 1 --residuals-after 1 " + kTwoFrequencies);
    EXPECT_THAT(text.out, ::testing::HasSubstr("residuals after the frequencies (B): "));
    const CliRun csv = runCli("periodogram --seed 1 --csv --residuals-after 1 " + kTwoFrequencies);
    // A header line plus one line per grid frequency.
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv.out.begin(), csv.out.end(), '\n')),
              residuals["frequencies"].size() + 1);
}

TEST(CliFrequencies, UsageErrorsSayWhatIsWrongAndPrintNothing) {
    // The invalid cases are zero, 11, negative, a word, a fraction and an empty value for
    // --frequencies, zero and auto for --residuals-after, and --frequencies on render both without
    // --fit and as auto with --fit.
    const std::vector<std::string> commands = {
        "fit --frequencies 0",      "fit --frequencies 11",         "fit --frequencies -1",
        "fit --frequencies two",    "fit --frequencies 1.5",        "fit --frequencies ''",
        "batch --frequencies 0",    "periodogram --residuals-after 0", "periodogram --residuals-after auto",
        "render -o x.png --frequencies 2", "render -o x.png --fit --frequencies auto",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const CliRun run = runCli(command + " " + kTwoFrequencies);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty());
        EXPECT_THAT(run.err, ::testing::StartsWith("velmora-cli: "));
        // Exactly one newline means the message is a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

}  // namespace
