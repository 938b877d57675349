// Runs the built velmora-cli fit and checks its text, its JSON and its exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/temp_dir.h"

namespace {

using velmora::testing::runCli;
using velmora::testing::quoted;
using velmora::testing::CliRun;

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Two processes sharing B = 0.7, written with 17 significant digits.
std::string exactSinusoidFile() {
    std::ostringstream text;
    text.precision(17);
    for (int p = 0; p < 2; ++p) {
        if (p > 0) text << "\r\n";
        for (int k = 0; k < 15; ++k) {
            const double t = 0.37 + 1.3 * k;
            text << t << ' ' << (p == 0 ? 2 + 3 * std::sin(0.7 * t + 1) : -1 + 0.5 * std::sin(0.7 * t + 4))
                 << "\r\n";
        }
    }
    return text.str();
}

TEST(CliFit, JsonOfAnExactSinusoid) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("exact.txt", exactSinusoidFile());
    const CliRun run = runCli("fit --seed 4 --json " + quoted(file.string()));
    ASSERT_EQ(run.status, 0);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["source"], "file");
    EXPECT_EQ(json["refined"], true);
    EXPECT_NEAR(json["B"].get<double>(), 0.7, 0.7e-6);
    EXPECT_NEAR(json["period"].get<double>(), 6.283185307 / json["B"].get<double>(), 1e-12);
    EXPECT_LT(json["deviation"].get<double>(), 1e-9);
    ASSERT_EQ(json["processes"].size(), 2u);
    EXPECT_NEAR(json["processes"][0]["M"].get<double>(), 2, 1e-5);
    EXPECT_NEAR(json["processes"][0]["A"].get<double>(), 3, 1e-5);
    EXPECT_NEAR(json["processes"][1]["C"].get<double>(), 4, 1e-4);
    EXPECT_LT(json["processes"][1]["deviation"].get<double>(), 1e-9);
    const std::string text = json["text"];
    EXPECT_THAT(text, StartsWith("Частота общего колебания = 0.7"));
    EXPECT_THAT(text, HasSubstr("\r\n 2) -1+0.5"));
    EXPECT_THAT(text, testing::EndsWith("\r\n\r\n"));
}

TEST(CliFit, TextWithPlatformLineEndsAndRepeatableSeed) {
    const CliRun first = runCli("fit --seed 9");
    const CliRun second = runCli("fit --seed 9");
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_THAT(first.out, StartsWith("Частота общего колебания = "));
    EXPECT_EQ(first.out.find('\r'), std::string::npos);
    EXPECT_THAT(first.out, testing::EndsWith("\n\n"));
}

TEST(CliFit, WithoutRefinementTheSearchAloneReports) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("exact.txt", exactSinusoidFile());
    const auto plain = nlohmann::json::parse(runCli("fit --seed 4 --json --no-refine " + quoted(file.string())).out);
    const auto refined = nlohmann::json::parse(runCli("fit --seed 4 --json " + quoted(file.string())).out);
    EXPECT_EQ(plain["refined"], false);
    EXPECT_GT(plain["deviation"].get<double>(), refined["deviation"].get<double>());
}

TEST(CliFit, ConstantProcessIsRefusedWithStatus4) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("flat.txt", "1 5\r\n2 5\r\n3 5\r\n\r\n1 1\r\n2 3\r\n");
    const CliRun run = runCli("fit --json " + quoted(file.string()));
    EXPECT_EQ(run.status, 4);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_TRUE(json["B"].is_null());
    EXPECT_EQ(json["processes"].size(), 0u);
    EXPECT_THAT(json["text"].get<std::string>(), HasSubstr("процесса 1 одинаковы"));
}

// Values near ±2e154 have squares beyond the largest double: their dispersion overflows.
std::string tooWideBlock() {
    const std::string big = "2" + std::string(154, '0');
    return "1 " + big + "\n2 -" + big + "\n3 " + big + "\n";
}

TEST(CliFit, RefusalSaysWhichProcessesAndWhy) {
    const velmora::testing::TempDir dir;
    const std::string ordinary = "1 1\n2 3\n3 2\n";
    const std::string constant = "1 5\n2 5\n";
    struct Case {
        std::string name;
        std::string contents;
        std::vector<std::string> reasons;  // parts of the message on standard error
        std::string text;                  // part of the text that Text1 shows
    };
    const std::vector<Case> cases = {
        {"flat.txt", constant + "\n" + ordinary, {"all values are equal in process 1"}, "процесса 1 одинаковы"},
        {"wide.txt", ordinary + "\n" + tooWideBlock(),
         {"the spread of the values is too large to compute with in process 2"}, "процесса (процессов) 2 слишком велик"},
        {"both.txt", tooWideBlock() + "\n" + constant + "\n" + tooWideBlock(),
         {"all values are equal in process 2", "too large to compute with in processes 1, 3"}, "слишком велик"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write(c.name, c.contents);
        const CliRun run = runCli("fit --json " + quoted(file.string()));
        EXPECT_EQ(run.status, 4);
        EXPECT_THAT(nlohmann::json::parse(run.out)["text"].get<std::string>(), HasSubstr(c.text));
        for (const auto& reason : c.reasons) EXPECT_THAT(run.err, HasSubstr(reason));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// As the window's fit button does, the error pattern is not fitted: the text says why, and the
// status says what was wrong with the file.
TEST(CliFit, UnusableFilesRefuseToFitTheErrorPatternAndKeepTheLoadStatus) {
    const velmora::testing::TempDir dir;
    const auto empty = dir.write("empty.txt", "");
    const CliRun noData = runCli("fit --seed 1 " + quoted(empty.string()));
    EXPECT_EQ(noData.status, 3);
    EXPECT_THAT(noData.out, StartsWith("Подбор не выполнен: данные не загружены"));
    EXPECT_THAT(noData.out, HasSubstr("ни один его блок не даёт точки"));
    EXPECT_THAT(noData.out, ::testing::Not(HasSubstr("sin(")));
    const CliRun missing = runCli("fit --seed 1 --json " + quoted((dir.path() / "missing.txt").string()));
    EXPECT_EQ(missing.status, 2);
    const auto json = nlohmann::json::parse(missing.out);
    EXPECT_TRUE(json["B"].is_null());
    EXPECT_THAT(json["text"].get<std::string>(), StartsWith("Подбор не выполнен: данные не загружены"));
}

}  // namespace
