// Runs the built velmora-cli and checks what it prints and its exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_run.h"
#include "data/temp_dir.h"

namespace {

using velmora::testing::runCli;
using velmora::testing::quoted;
using velmora::testing::CliRun;

using ::testing::HasSubstr;

// Reads the bundled two-process example. The second process is checked point by point, with times
// stepping by 1.5 from 0 to 12. The first process is checked only by its count of 12 points. The
// dispersion is compared to within 1e-12 because it is computed, not read.
TEST(CliRead, PrintsThePointsOfAFile) {
    const std::string file = std::string(VELMORA_EXAMPLES_DIR) + "/two_processes.txt";
    const CliRun run = runCli("read " + quoted(file));
    ASSERT_EQ(run.status, 0);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["caption"], "Velmora - " + file);
    EXPECT_EQ(json["source"], "file");
    EXPECT_TRUE(json["message"].is_null());
    ASSERT_EQ(json["processes"].size(), 2u);
    const auto& second = json["processes"][1];
    EXPECT_EQ(second["times"].get<std::vector<double>>(),
              (std::vector<double>{0, 1.5, 3, 4.5, 6, 7.5, 9, 10.5, 12}));
    EXPECT_EQ(second["values"].get<std::vector<double>>(),
              (std::vector<double>{3.1, 1.2, -1.9, -2.6, -0.4, 2.4, 3.2, 1.0, -2.0}));
    EXPECT_EQ(json["processes"][0]["times"].size(), 12u);
    EXPECT_NEAR(second["dispersion"].get<double>(), 4.5335802469135, 1e-12);
}

// Each number must come back from the JSON unchanged. 0.30000000000000004 differs from 0.3 in its
// last bit. The string of 323 zeros followed by 5 is 5e-324, which rounds to the smallest
// subnormal double, 4.9406564584124654e-324.
TEST(CliRead, NumbersReadBackExactly) {
    const velmora::testing::TempDir dir;
    const std::string tiny = "0." + std::string(323, '0') + "5";
    const auto file = dir.write("exact.txt", "0.1 0.30000000000000004\n-123456789.12345679 " + tiny + "\n");
    const CliRun run = runCli("read " + quoted(file.string()));
    ASSERT_EQ(run.status, 0);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["processes"][0]["times"].get<std::vector<double>>(), (std::vector<double>{0.1, -123456789.12345679}));
    EXPECT_EQ(json["processes"][0]["values"].get<std::vector<double>>(),
              (std::vector<double>{0.30000000000000004, 4.9406564584124654e-324}));
}

// The status is 2 when the path cannot be read as a file (missing or a directory) and 3 when it
// opens but gives no point. Standard error must hold exactly one line, prefixed by the tool name.
TEST(CliRead, ExitStatusSaysWhatWentWrong) {
    const velmora::testing::TempDir dir;
    const auto empty = dir.write("empty.txt", "");
    struct Case {
        std::string file;
        int status;
        std::string message;  // the whole of standard error
    };
    const std::string missing = (dir.path() / "missing.txt").string();
    const std::vector<Case> cases = {
        {missing, 2, missing + ": The file cannot be read: the file does not exist."},
        {dir.path().string(), 2, dir.path().string() + ": The file cannot be read: it is a directory."},
        {empty.string(), 3,
         empty.string() + ": The file holds no data: no block of it gives a point (a time followed by a value)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliRun run = runCli("read " + quoted(c.file));
        EXPECT_EQ(run.status, c.status);
        // The error pattern's points are no data: nothing is printed.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-cli: " + c.message + "\n");
    }
    // With no file and a seed, the demonstration set is read; its message is null, like a good
    // file's.
    const auto json = nlohmann::json::parse(runCli("read --seed 5").out);
    EXPECT_EQ(json["caption"], "Velmora - Random");
    EXPECT_EQ(json["source"], "random");
    EXPECT_TRUE(json["message"].is_null());
}

// Process 1 holds values 1 and 3 with mean 2, so its dispersion is 1. Process 2 holds ±2e154,
// whose squares near 4e308 exceed the largest double. Its dispersion is therefore written as null,
// while the values themselves still print.
TEST(CliRead, ADispersionBeyondTheDoublesIsNull) {
    const velmora::testing::TempDir dir;
    // The squares of values near 2e154 overflow.
    const std::string big = "2" + std::string(154, '0');
    const auto file = dir.write("wide.txt", "1 1\n2 3\n\n1 " + big + "\n2 -" + big + "\n");
    const CliRun run = runCli("read " + quoted(file.string()));
    ASSERT_EQ(run.status, 0);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["processes"][0]["dispersion"], 1.0);
    EXPECT_TRUE(json["processes"][1]["dispersion"].is_null());
    EXPECT_EQ(json["processes"][1]["values"][0], 2e154);
}

TEST(CliRead, StandardInputFromAPipe) {
    const std::string file = quoted(std::string(VELMORA_EXAMPLES_DIR) + "/two_processes.txt");
    // Both standard-input spellings must reproduce the file's own output, with only the caption
    // changed.
    auto expected = nlohmann::json::parse(runCli("read " + file).out);
    expected["caption"] = "Velmora - standard input";
    for (const char* name : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(name);
        const CliRun run = runCli(std::string("read ") + name, "cat " + file + " |");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out), expected);
    }
}

// The same seed must give byte-identical output, and a neighbouring seed must give a different
// set.
TEST(CliRead, SeededDemonstrationIsRepeatable) {
    const CliRun first = runCli("read --seed 42");
    const CliRun second = runCli("read --seed 42");
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, runCli("read --seed 43").out);
}

}  // namespace
