// The texts the tool prints from the core (the result text, the warnings' messages, the refusals)
// follow VELMORA_LANG as the window does: Russian by default, English with "en". Its own messages
// on standard error are English either way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/temp_dir.h"
#include "report/one_language.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;

// Every text of the core in what the tool printed: plain text, or each JSON line's text and
// warning messages. A run that failed prints nothing.
std::vector<std::string> coreTexts(const CliRun& run, bool json) {
    if (run.out.empty()) return {};
    if (!json) return {run.out};
    std::vector<std::string> texts;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto document = nlohmann::json::parse(line);
        if (document.contains("text")) texts.push_back(document["text"].get<std::string>());
        for (const auto& warning : document.value("warnings", nlohmann::json::array()))
            texts.push_back(warning["message"].get<std::string>());
    }
    return texts;
}

struct Printed {
    std::vector<std::string> texts;
    std::string err;
};

Printed printedUnder(const std::string& environment) {
    const velmora::testing::TempDir dir;
    // Three points: a fit with warnings (few points, a period longer than the span).
    const std::string few = quoted(dir.write("few.txt", "0 1\n1 3\n2 2\n").string());
    const std::string flat = quoted(dir.write("flat.txt", "0 5\n1 5\n2 5\n").string());
    const std::string empty = quoted(dir.write("empty.txt", "").string());
    const std::string missing = quoted((dir.path() / "missing.txt").string());
    // Several frequencies: their lines, and a close pair (two beats a quarter lobe apart).
    const std::string two = quoted(VELMORA_EXAMPLES_DIR "/two_frequencies.txt");
    std::string closeText;
    for (int k = 0; k < 60; ++k) {
        const double t = 0.5 * k;
        closeText += std::to_string(t) + " " + std::to_string(std::sin(1.0 * t) + 0.9 * std::sin(1.05 * t + 2)) + "\n";
    }
    const std::string close = quoted(dir.write("close.txt", closeText).string());
    Printed printed;
    for (const std::string& command : {"fit --seed 1 " + few, "fit --seed 1 --json " + few, "fit " + flat,
                                       "fit --json " + flat, "fit " + empty, "fit --json " + missing,
                                       "batch --seed 1 " + few + " " + flat + " " + empty,
                                       "fit --seed 1 --frequencies 2 " + two, "fit --seed 1 --json --frequencies 3 " + close,
                                       "fit --seed 1 --frequencies 10 " + few}) {
        SCOPED_TRACE(command);
        const CliRun run = runCli(command, environment);
        const bool json = command.find("--json") != std::string::npos || command.starts_with("batch");
        for (const std::string& text : coreTexts(run, json)) printed.texts.push_back(text);
        printed.err += run.err;
    }
    return printed;
}

TEST(CliLanguage, EnglishWhenAskedForRussianByDefault) {
    const Printed english = printedUnder("VELMORA_LANG=en");
    ASSERT_GE(english.texts.size(), 10u);
    const auto said = [&](const std::string& part) {
        return std::any_of(english.texts.begin(), english.texts.end(),
                           [&](const std::string& text) { return text.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(said("f2: frequency B = "));
    EXPECT_TRUE(said("closer together than the span of the observations can resolve"));
    EXPECT_TRUE(said("of the 10 frequencies asked for were found"));
    for (const std::string& text : english.texts) EXPECT_TRUE(velmora::testing::isEnglishText(text)) << text;
    EXPECT_FALSE(velmora::testing::hasCyrillic(english.err)) << english.err;

    const Printed russian = printedUnder("VELMORA_LANG=");
    ASSERT_EQ(russian.texts.size(), english.texts.size());
    for (const std::string& text : russian.texts) {
        EXPECT_TRUE(velmora::testing::hasCyrillic(text)) << text;
        EXPECT_THAT(velmora::testing::foreignWords(text), ::testing::IsEmpty()) << text;
    }
    EXPECT_FALSE(velmora::testing::hasCyrillic(russian.err)) << russian.err;
}

}  // namespace
