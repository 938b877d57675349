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

TEST(CliRead, ExitStatusSaysWhatWentWrong) {
    const velmora::testing::TempDir dir;
    const auto empty = dir.write("empty.txt", "");
    struct Case {
        std::string arguments;
        int status;
        std::string caption;
        std::string source;
        std::string message;  // part of it
    };
    const std::vector<Case> cases = {
        {"read " + quoted((dir.path() / "missing.txt").string()), 2, "Velmora - Error", "error", "does not exist"},
        {"read " + quoted(dir.path().string()), 2, "Velmora - Error", "error", "is a directory"},
        {"read " + quoted(empty.string()), 3, "Velmora - Error", "error", "no usable data"},
        {"read --seed 5", 0, "Velmora - Random", "random", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, c.status);
        const auto json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["caption"], c.caption);
        EXPECT_EQ(json["source"], c.source);
        if (c.message.empty()) {
            EXPECT_TRUE(json["message"].is_null());
        } else {
            EXPECT_THAT(json["message"].get<std::string>(), HasSubstr(c.message));
        }
        EXPECT_FALSE(json["processes"].empty());
    }
}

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

TEST(CliRead, SeededDemonstrationIsRepeatable) {
    const CliRun first = runCli("read --seed 42");
    const CliRun second = runCli("read --seed 42");
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, runCli("read --seed 43").out);
}

}  // namespace
