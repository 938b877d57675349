// The fit's assessment fields and the periodogram command, through the built velmora-cli.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/cli_run.h"
#include "data/temp_dir.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;

// A noisy cycle of period 9 at unevenly spaced times, two processes.
std::string noisyCycleFile() {
    // Builds two processes of 40 points each, separated by a blank line. Times step by 0.8 with a
    // sine jitter of up to 0.3, so the spacing is uneven. Values are an offset of 5p, a sine of
    // amplitude 2 and angular frequency 2π/9, and a small sine of k squared that plays the part of
    // noise while staying the same on every run.
    std::ostringstream text;
    // Seventeen significant digits let each double be read back unchanged.
    text.precision(17);
    for (int p = 0; p < 2; ++p) {
        if (p > 0) text << "\n";
        for (int k = 0; k < 40; ++k) {
            const double t = 0.8 * k + 0.3 * std::sin(1.7 * k + p);
            text << t << ' ' << 5 * p + 2 * std::sin(6.283185307179586 / 9 * t + p) + 0.4 * std::sin(13.1 * k * k + p) << "\n";
        }
    }
    return text.str();
}

TEST(CliFit, JsonCarriesErrorsAlternativesAndWarnings) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("cycle.txt", noisyCycleFile());
    const CliRun run = runCli("fit --seed 2 --json " + quoted(file.string()));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_NEAR(json["period"].get<double>(), 9, 0.3);
    EXPECT_GT(json["sigma"]["B"].get<double>(), 0);
    // Period is 2π/B, so its error is 2π/B² times sigma_B: with B = 0.698 and sigma_B = 0.01, that
    // gives 6.283 / 0.487 × 0.01 ≈ 0.129.
    EXPECT_NEAR(json["sigma"]["period"].get<double>(),
                6.283185307 / std::pow(json["B"].get<double>(), 2) * json["sigma"]["B"].get<double>(), 1e-12);
    ASSERT_EQ(json["processes"].size(), 2u);
    for (const auto& process : json["processes"]) {
        EXPECT_EQ(process["points"], 40);
        for (const char* name : {"M", "A", "C", "C_centre"}) {
            EXPECT_GT(process["sigma"][name].get<double>(), 0) << name;
            // 78 points leave many degrees of freedom: the 95% interval is about 2 sigma wide each side.
            const auto interval = process["interval95"][name];
            const double half = (interval[1].get<double>() - interval[0].get<double>()) / 2;
            // Half the interval divided by sigma should be close to the t quantile for many
            // degrees of freedom, about 1.99.
            EXPECT_NEAR(half / process["sigma"][name].get<double>(), 2.0, 0.05) << name;
        }
        // The phase at the data's centre is the formula's phase carried there.
        const double t0 = process["centre_time"];
        // Times run from about 0 to 0.8 × 39 = 31.2, so the centre falls near 15.6.
        EXPECT_NEAR(t0, 15.6, 0.5);
        const double carried = process["C"].get<double>() + json["B"].get<double>() * t0;
        // std::remainder folds the difference into [-π, π], so a phase that differs by whole turns
        // still passes.
        EXPECT_NEAR(std::remainder(carried - process["C_centre"].get<double>(), 2 * std::numbers::pi), 0, 1e-9);
    }
    const auto frequency = json["interval95"]["B"];
    EXPECT_LT(frequency[0].get<double>(), json["B"].get<double>());
    EXPECT_GT(frequency[1].get<double>(), json["B"].get<double>());
    // Period falls as frequency rises, so the period interval's lower end comes from the frequency
    // interval's upper end.
    EXPECT_NEAR(json["interval95"]["period"][0].get<double>(), 6.283185307 / frequency[1].get<double>(), 1e-9);
    ASSERT_TRUE(json["alternatives"].is_array());
    EXPECT_LE(json["alternatives"].size(), 3u);
    for (const auto& alt : json["alternatives"]) {
        // No alternative may fit better than the chosen frequency; the factor 1 - 1e-12 allows for
        // rounding.
        EXPECT_GT(alt["deviation"].get<double>(), json["deviation"].get<double>() * (1 - 1e-12));
        EXPECT_TRUE(alt["alias"].is_boolean());
    }
    EXPECT_TRUE(json["warnings"].is_array());
    const std::string text = json["text"];
    EXPECT_THAT(text, ::testing::HasSubstr("Частота ± "));
    // Near t = 0, C's own error says as much as the phase at the data's centre would.
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("фаза в середине данных")));
    // The text gives errors as ± and contains no bracket character.
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("[")));
}

TEST(CliFit, ADataCutIsAWarning) {
    // Eleven blocks: the eleventh is left out, and the fit says so.
    std::string text;
    for (int p = 0; p < 11; ++p) {
        // Each block ends with a blank line, which makes eleven processes, and the values shift
        // with p so the blocks differ.
        for (int k = 0; k < 12; ++k) text += std::to_string(k) + " " + std::to_string(p + (k * 7 + p) % 5) + "\n";
        text += "\n";
    }
    const velmora::testing::TempDir dir;
    const auto file = dir.write("eleven.txt", text);
    const CliRun run = runCli("fit --seed 1 --json " + quoted(file.string()));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    bool cut = false;
    // All warnings are scanned, so the check does not depend on where data-cut appears among them.
    for (const auto& w : json["warnings"]) cut = cut || w["code"] == "data-cut";
    EXPECT_TRUE(cut);
    EXPECT_THAT(json["text"].get<std::string>(), ::testing::HasSubstr("отброшено процессов: 1"));
}

TEST(CliPeriodogram, JsonCsvAndPictureAgree) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("cycle.txt", noisyCycleFile());
    const CliRun json = runCli("periodogram --seed 1 --json " + quoted(file.string()));
    ASSERT_EQ(json.status, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    const auto& frequencies = parsed["frequencies"];
    ASSERT_EQ(frequencies.size(), parsed["deviations"].size());
    // More than 50 grid points.
    ASSERT_GT(frequencies.size(), 50u);
    const double lowest = parsed["minima"][0]["B"].get<double>();
    // The deepest minimum lies at a period within 0.3 of 9.
    EXPECT_NEAR(6.283185307 / lowest, 9, 0.3);
    EXPECT_NEAR(parsed["minima"][0]["period"].get<double>(), 6.283185307 / lowest, 1e-9);
    // The depths noise reaches with FAP 0.1, 0.01, 0.001, deeper each; the fit's FAP places its minimum among them.
    const auto& levels = parsed["fap_levels"];
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1]["fap"].get<double>(), 0.01);
    EXPECT_GT(levels[0]["deviation"].get<double>(), levels[1]["deviation"].get<double>());
    EXPECT_GT(levels[1]["deviation"].get<double>(), levels[2]["deviation"].get<double>());
    const auto fitted = nlohmann::json::parse(runCli("fit --seed 1 --json " + quoted(file.string())).out);
    const double fap = fitted["fap"].get<double>();
    const double deepest = parsed["minima"][0]["deviation"].get<double>();
    for (const auto& level : levels) {
        // For each level, the deepest minimum is below the level's deviation exactly when the
        // fit's FAP is below the level's FAP. A FAP of 0.005, for example, must pass the 0.1 and
        // 0.01 levels but not the 0.001 level.
        EXPECT_EQ(deepest < level["deviation"].get<double>(), fap < level["fap"].get<double>()) << level["fap"];
    }

    const CliRun csv = runCli("periodogram --seed 1 --csv " + quoted(file.string()));
    ASSERT_EQ(csv.status, 0);
    EXPECT_THAT(csv.out, ::testing::StartsWith("frequency,period,deviation\n"));
    // A header line plus one row per grid frequency, the same grid as the JSON output.
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv.out.begin(), csv.out.end(), '\n')), frequencies.size() + 1);

    const auto picture = dir.path() / "periodogram.png";
    const CliRun drawn = runCli("periodogram --seed 1 -o " + quoted(picture.string()) + " " + quoted(file.string()));
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    // More than 1000 bytes is taken as a sign that a picture was actually drawn.
    EXPECT_TRUE(std::filesystem::file_size(picture) > 1000);
}

TEST(CliPeriodogram, ProcessesOfManyPointsGetTheFineGrid) {
    // The fit itself takes a coarse grid on such processes; the command shows the band's fine one.
    std::ostringstream text;
    text.precision(17);
    // These track the span across both processes, which sets the grid's lobe width below.
    double low = INFINITY, high = -INFINITY;
    for (int p = 0; p < 2; ++p) {
        if (p > 0) text << "\n";
        for (int k = 0; k < 300; ++k) {
            const double t = k + 0.3 * std::sin(1.7 * k + p);
            low = std::min(low, t), high = std::max(high, t);
            // The second sine term acts as deterministic noise on top of the signal at B = 0.9.
            text << t << ' ' << std::sin(0.9 * t + p) + std::sin(43758.5453 * std::sin(3.1 * k + p)) << "\n";
        }
    }
    const velmora::testing::TempDir dir;
    const auto file = dir.write("many.txt", text.str());
    const CliRun run = runCli("periodogram --whole --json " + quoted(file.string()));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto parsed = nlohmann::json::parse(run.out);
    const auto& frequencies = parsed["frequencies"];
    ASSERT_GT(frequencies.size(), 2u);
    // The lobe is 2π over the span. With a span of about 299, the lobe is about 0.021, and the
    // expected grid step is lobe/20, about 0.00105.
    const double lobe = 2 * std::numbers::pi / (high - low);
    EXPECT_NEAR(frequencies[1].get<double>() - frequencies[0].get<double>(), lobe / 20, 1e-9 * lobe);
    EXPECT_NEAR(parsed["minima"][0]["B"].get<double>(), 0.9, 0.01);
}

TEST(CliPeriodogram, AValleyBelowTheFirstGridPointIsListed) {
    // A period of 698 over a span of 29: the grid's first point lies above B = 0.009, and the valley
    // runs on below it.
    std::ostringstream text;
    text.precision(17);
    // Times 1 to 30 span 29, and B = 0.009 gives a period of about 698, far longer than the span.
    for (int t = 1; t <= 30; ++t) text << t << ' ' << std::sin(0.009 * t + 1) << "\n";
    const velmora::testing::TempDir dir;
    const auto file = dir.write("slow.txt", text.str());
    const CliRun run = runCli("periodogram --json " + quoted(file.string()));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto parsed = nlohmann::json::parse(run.out);
    // This confirms that the first grid point lies above the true B, so the listed minimum has to
    // come from beyond the grid.
    ASSERT_GT(parsed["frequencies"][0].get<double>(), 0.009);
    ASSERT_FALSE(parsed["minima"].empty());
    // A tolerance of 1e-6 shows the minimum was located below the grid, not just taken from the
    // first grid point.
    EXPECT_NEAR(parsed["minima"][0]["B"].get<double>(), 0.009, 1e-6);
}

TEST(CliPeriodogram, MaxFrequencySetsTheGridAndIsChecked) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("cycle.txt", noisyCycleFile());
    const CliRun run = runCli("periodogram --max-frequency 2.5 --json " + quoted(file.string()));
    ASSERT_EQ(run.status, 0);
    const auto parsed = nlohmann::json::parse(run.out);
    // The grid's last frequency lands within 0.1 of the requested 2.5.
    EXPECT_NEAR(parsed["frequencies"].back().get<double>(), 2.5, 0.1);
    // The refused values are zero, a negative, a non-number, a value that overflows a double, and
    // nan. Both fit and periodogram must exit with status 1 and name the option.
    for (const char* bad : {"0", "-1", "abc", "1e999", "nan"}) {
        for (const char* command : {"fit", "periodogram"}) {
            const CliRun refused = runCli(std::string(command) + " --max-frequency " + bad + " " + quoted(file.string()));
            EXPECT_EQ(refused.status, 1) << command << " " << bad;
            EXPECT_THAT(refused.err, ::testing::HasSubstr("--max-frequency")) << command << " " << bad;
        }
    }
}

}  // namespace
