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
    // Precision 17 writes each double with enough significant digits to read back the same value,
    // so the fit can be checked against 0.7, 2, 3 and 4 with tight tolerances.
    std::ostringstream text;
    text.precision(17);
    for (int p = 0; p < 2; ++p) {
        // A blank line separates the two processes. Every line ends in CR LF, so the loader is
        // exercised on Windows line ends.
        if (p > 0) text << "\r\n";
        for (int k = 0; k < 15; ++k) {
            // Fifteen points run from t = 0.37 in steps of 1.3, up to 0.37 + 1.3·14 = 18.57. That
            // is about two periods of 2π/0.7 ≈ 8.98.
            const double t = 0.37 + 1.3 * k;
            // Process 1 is 2 + 3·sin(0.7t + 1) and process 2 is −1 + 0.5·sin(0.7t + 4), so each M,
            // A and C is known in advance.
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
    // 0.7e-6 is a relative tolerance of 1e-6 on B = 0.7.
    EXPECT_NEAR(json["B"].get<double>(), 0.7, 0.7e-6);
    EXPECT_NEAR(json["period"].get<double>(), 6.283185307 / json["B"].get<double>(), 1e-12);
    // No noise is added to the data, so the residual deviation must be almost zero.
    EXPECT_LT(json["deviation"].get<double>(), 1e-9);
    ASSERT_EQ(json["processes"].size(), 2u);
    EXPECT_NEAR(json["processes"][0]["M"].get<double>(), 2, 1e-5);
    EXPECT_NEAR(json["processes"][0]["A"].get<double>(), 3, 1e-5);
    // C is expected as 4 itself, so the reported phase must not be shifted by 2π into a range that
    // excludes 4.
    EXPECT_NEAR(json["processes"][1]["C"].get<double>(), 4, 1e-4);
    EXPECT_LT(json["processes"][1]["deviation"].get<double>(), 1e-9);
    const std::string text = json["text"];
    // The JSON text field holds the same report the plain output prints, starting with the
    // frequency line.
    EXPECT_THAT(text, StartsWith("Частота общего колебания = 0.7"));
    // LF line ends, as every text the tool prints.
    EXPECT_THAT(text, HasSubstr("\n 2) -1+0.5"));
    EXPECT_THAT(text, testing::EndsWith("\n\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// fit with no file still exits 0 and prints a result. Two runs with seed 9 must print
// byte-identical text.
TEST(CliFit, TextWithPlatformLineEndsAndRepeatableSeed) {
    const CliRun first = runCli("fit --seed 9");
    const CliRun second = runCli("fit --seed 9");
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_THAT(first.out, StartsWith("Частота общего колебания = "));
    EXPECT_EQ(first.out.find('\r'), std::string::npos);
    EXPECT_THAT(first.out, testing::EndsWith("\n\n"));
}

// --no-refine reports the search result alone. On the same data and seed, its deviation must be
// strictly larger than the refined one.
TEST(CliFit, WithoutRefinementTheSearchAloneReports) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("exact.txt", exactSinusoidFile());
    const auto plain = nlohmann::json::parse(runCli("fit --seed 4 --json --no-refine " + quoted(file.string())).out);
    const auto refined = nlohmann::json::parse(runCli("fit --seed 4 --json " + quoted(file.string())).out);
    EXPECT_EQ(plain["refined"], false);
    EXPECT_GT(plain["deviation"].get<double>(), refined["deviation"].get<double>());
}

TEST(CliFit, MethodsAgreeAndThePeriodogramNeedsNoSeed) {
    const velmora::testing::TempDir dir;
    const auto file = quoted(dir.write("exact.txt", exactSinusoidFile()).string());
    const auto search = nlohmann::json::parse(runCli("fit --seed 4 --json " + file).out);
    const auto first = nlohmann::json::parse(runCli("fit --seed 4 --json --method periodogram " + file).out);
    const auto second = nlohmann::json::parse(runCli("fit --seed 9 --json --method periodogram " + file).out);
    EXPECT_EQ(search["method"], "search");
    EXPECT_EQ(first["method"], "periodogram");
    EXPECT_NEAR(first["B"].get<double>(), search["B"].get<double>(), 1e-9);
    // Exact equality across seeds 4 and 9 means the periodogram method does not depend on the
    // seed. It must also agree with the seeded search to within 1e-9.
    EXPECT_EQ(first["B"], second["B"]);
    EXPECT_EQ(first["text"], second["text"]);
    // Both an unknown method and --no-refine combined with the periodogram method are usage errors
    // with empty output.
    for (const char* wrong : {"--method fastest", "--method periodogram --no-refine"}) {
        const CliRun run = runCli(std::string("fit --json ") + wrong + " " + file);
        EXPECT_EQ(run.status, 1) << wrong;
        EXPECT_EQ(run.out, "") << wrong;
    }
}

TEST(CliFit, BootstrapFapRepeatsFromTheSeedAndBadCountsAreRefused) {
    const velmora::testing::TempDir dir;
    const auto file = quoted(dir.write("exact.txt", exactSinusoidFile()).string());
    const auto analytic = nlohmann::json::parse(runCli("fit --seed 4 --json " + file).out);
    EXPECT_EQ(analytic["fap_method"], "baluev");
    const CliRun first = runCli("fit --seed 4 --json --fap bootstrap=40 " + file);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto json = nlohmann::json::parse(first.out);
    EXPECT_EQ(json["fap_method"], "bootstrap");
    // With 40 permutations, the false alarm probability is at least 1/(40 + 1), because the
    // observed series is counted among the 41. For an exact sinusoid none of the permutations does
    // as well, so the result is exactly 1/41.
    EXPECT_DOUBLE_EQ(json["fap"].get<double>(), 1.0 / 41);  // no permutation comes near an exact sinusoid
    EXPECT_THAT(json["text"].get<std::string>(), HasSubstr("Вероятность ложной тревоги по 40 перестановкам значений: "));
    // Rerunning with the same seed must give byte-identical output, so the permutations are drawn
    // from the seed.
    EXPECT_EQ(runCli("fit --seed 4 --json --fap bootstrap=40 " + file).out, first.out);
    // A zero count, a non-number, an empty count, a method name with no count and a count of two
    // million are all refused as usage errors that name --fap.
    for (const char* wrong : {"bootstrap=0", "bootstrap=x", "bootstrap=", "permutation", "bootstrap=2000000"}) {
        const CliRun run = runCli(std::string("fit --fap ") + wrong + " " + file);
        EXPECT_EQ(run.status, 1) << wrong;
        EXPECT_EQ(run.out, "") << wrong;
        EXPECT_THAT(run.err, HasSubstr("--fap")) << wrong;
    }
}

TEST(CliFit, ConstantProcessIsRefusedWithStatus4) {
    const velmora::testing::TempDir dir;
    // The constant process comes first and an ordinary one follows after a blank line, so the
    // refusal must name process 1.
    const auto file = dir.write("flat.txt", "1 5\r\n2 5\r\n3 5\r\n\r\n1 1\r\n2 3\r\n");
    for (const char* format : {"", "--json ", "--csv "}) {
        SCOPED_TRACE(format);
        const CliRun run = runCli(std::string("fit ") + format + quoted(file.string()));
        EXPECT_EQ(run.status, 4);
        // A refused fit prints nothing that could pass for a result.
        EXPECT_EQ(run.out, "");
        // The whole message is checked: the file path, then the reason, on one line. The message
        // must be the same for text, JSON and CSV.
        EXPECT_EQ(run.err, "velmora-cli: " + file.string() + ": The fit was refused: all values are equal in process 1.\n");
    }
}

// Values near ±2e154 have squares beyond the largest double: their dispersion overflows.
std::string tooWideBlock() {
    // "2" followed by 154 zeros is 2e154. Its square, 4e308, exceeds the largest double of about
    // 1.8e308, so the dispersion overflows even though the values themselves fit.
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
    };
    // Processes are numbered from 1 in file order. Several processes refused for the same reason
    // are listed together, as "processes 1, 3", and different reasons share one message.
    const std::vector<Case> cases = {
        {"flat.txt", constant + "\n" + ordinary, {"all values are equal in process 1"}},
        {"wide.txt", ordinary + "\n" + tooWideBlock(),
         {"the spread of the values is too large to compute with in process 2"}},
        {"both.txt", tooWideBlock() + "\n" + constant + "\n" + tooWideBlock(),
         {"all values are equal in process 2", "too large to compute with in processes 1, 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write(c.name, c.contents);
        const CliRun run = runCli("fit --json " + quoted(file.string()));
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.out, "");
        for (const auto& reason : c.reasons) EXPECT_THAT(run.err, HasSubstr(reason));
        // One newline means all the reasons are joined into a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// As the window's fit button does, the error pattern is not fitted: nothing is printed, standard
// error says why, and the status says what was wrong with the file.
TEST(CliFit, UnusableFilesPrintNothingAndKeepTheLoadStatus) {
    const velmora::testing::TempDir dir;
    const auto empty = dir.write("empty.txt", "");
    for (const char* format : {"", "--json ", "--csv "}) {
        SCOPED_TRACE(format);
        // For every format, an empty file gives status 3 and a file that does not exist gives
        // status 2. Neither prints anything to standard output.
        const CliRun noData = runCli(std::string("fit --seed 1 ") + format + quoted(empty.string()));
        EXPECT_EQ(noData.status, 3);
        EXPECT_EQ(noData.out, "");
        EXPECT_THAT(noData.err, StartsWith("velmora-cli: " + empty.string() + ": The file holds no data"));
        const CliRun missing = runCli(std::string("fit --seed 1 ") + format + quoted((dir.path() / "missing.txt").string()));
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.out, "");
        EXPECT_THAT(missing.err, HasSubstr("missing.txt: The file cannot be read: the file does not exist."));
    }
}

// A standard error to two significant digits, rounded by printf.
double twoDigits(double value) {
    // %.1e keeps one digit after the point, which gives two significant digits. For example,
    // 0.0123456 prints as 1.2e-02 and reads back as 0.012.
    char text[32];
    std::snprintf(text, sizeof text, "%.1e", value);
    // Reading the printed text back gives a double that compares exactly with the number parsed
    // from the tool's text, provided both were rounded the same way.
    return std::strtod(text, nullptr);
}

// The number after "<label> ± " in the text.
double plusMinusAfter(const std::string& text, const std::string& label) {
    const std::string key = label + " ± ";
    // When the label is absent, the expectation fails and NaN is returned, so the caller's
    // EXPECT_EQ also fails instead of reading from a wrong place.
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << "no '" << key << "' in:\n" << text;
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + key.size(), nullptr);
}

// Every standard error of the JSON is the one its text shows beside the same name.
TEST(CliFit, JsonStandardErrorsAreTheTextsRounded) {
    for (const char* example : {"one_process.txt", "two_processes.txt", "three_processes.txt"}) {
        SCOPED_TRACE(example);
        const CliRun run = runCli("fit --seed 1 --json " + quoted(std::string(VELMORA_EXAMPLES_DIR) + "/" + example));
        ASSERT_EQ(run.status, 0) << run.err;
        const auto json = nlohmann::json::parse(run.out);
        const std::string text = json["text"];
        // The frequency and period lines are found by their labels in the report, and each ± value
        // must equal the JSON sigma rounded to two digits.
        EXPECT_EQ(plusMinusAfter(text, "Частота"), twoDigits(json["sigma"]["B"].get<double>()));
        EXPECT_EQ(plusMinusAfter(text, "Период"), twoDigits(json["sigma"]["period"].get<double>()));
        for (std::size_t p = 0; p < json["processes"].size(); ++p) {
            // Each process line begins with a newline, a space, the number, ")" and " M". Four
            // characters past the newline is the space before M for one-digit numbers. The slice
            // runs to the end of that line, so the M, A and C lookups stay within this process.
            const std::string head = "\n " + std::to_string(p + 1) + ") M";
            const std::size_t at = text.find(head);
            ASSERT_NE(at, std::string::npos) << head;
            const std::string line = text.substr(at + 4, text.find('\n', at + 1) - at - 4);
            for (const char* name : {"M", "A", "C"}) {
                EXPECT_EQ(plusMinusAfter(line, name), twoDigits(json["processes"][p]["sigma"][name].get<double>()))
                    << "process " << p + 1 << " " << name;
            }
        }
    }
}

// "-" and /dev/stdin (a pipe or a redirected file) load standard input exactly as a file with its
// content; only the caption differs.
TEST(CliFit, StandardInputLoadsAsAFile) {
    const velmora::testing::TempDir dir;
    const auto file = dir.write("exact.txt", exactSinusoidFile());
    const auto expected = nlohmann::json::parse(runCli("fit --seed 4 --json " + quoted(file.string())).out);
    for (const std::string& input : {"- < " + quoted(file.string()), "/dev/stdin < " + quoted(file.string()),
                                     std::string("- < /dev/null")}) {
        SCOPED_TRACE(input);
        // Only the /dev/null input is empty. It loads with status 3, and the message names
        // standard input instead of a path.
        const bool empty = input.ends_with("/dev/null");
        const CliRun run = runCli("fit --seed 4 --json " + input);
        ASSERT_EQ(run.status, empty ? 3 : 0) << run.err;
        if (empty) {
            EXPECT_EQ(run.out, "");
            EXPECT_THAT(run.err, StartsWith("velmora-cli: standard input: The file holds no data"));
            continue;
        }
        auto json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["caption"], "Velmora - standard input");
        // The caption is the one field allowed to differ, so it is copied from the file run before
        // the whole JSON is compared.
        json["caption"] = expected["caption"];
        EXPECT_EQ(json, expected);
    }
}

}  // namespace
