// Runs velmora-cli render and looks at the pictures it writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/temp_dir.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;

using ::testing::HasSubstr;

const std::string kTwoProcesses = std::string(VELMORA_EXAMPLES_DIR) + "/two_processes.txt";

// Loads the picture through Qt; a file that is not a readable image gives a null QImage of size
// 0x0.
QImage picture(const std::filesystem::path& path) { return QImage(QString::fromStdString(path.string())); }

// Returns the whole file as bytes, so a test can see that a failed run left it untouched.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels that differ between two pictures of the same size.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

// Reports whether the C library accepts the locale name, then restores the previous locale. The
// previous name is copied into a string first, because the pointer setlocale returns can be
// overwritten by the next call.
bool localeInstalled(const char* name) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool installed = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, previous.c_str());
    return installed;
}

// A direction below 379 pixels is raised to 379, and a direction at or above it is kept, so
// 378x600 becomes 379x600. Every picture that ends at 379x379 must match the reference rendered at
// that size pixel for pixel. A smaller request therefore draws exactly as if the minimum had been
// asked for.
TEST(CliRender, SizeBelowTheWindowsMinimumGrowsToIt) {
    const velmora::testing::TempDir dir;
    // 5678 twips at 15 twips a pixel: 378 pixels fall short, 379 reach it.
    const CliRun reference = runCli("render --seed 3 --size 379x379 -o " + quoted((dir.path() / "min.png").string()));
    ASSERT_EQ(reference.status, 0) << reference.err;
    const QImage minimum = picture(dir.path() / "min.png");
    struct Case {
        std::string size;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {"200x120", {379, 379}}, {"1x1", {379, 379}}, {"378x600", {379, 600}}, {"600x378", {600, 379}},
        {"379x379", {379, 379}}, {"380x400", {380, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto out = dir.path() / ("render-" + c.size + ".png");
        const CliRun run = runCli("render --seed 3 --size " + c.size + " -o " + quoted(out.string()));
        ASSERT_EQ(run.status, 0) << run.err;
        const QImage image = picture(out);
        EXPECT_EQ(image.size(), c.expected) << image.width() << "x" << image.height();
        if (c.expected == minimum.size()) {
            EXPECT_EQ(differingPixels(image, minimum), 0);
        }
    }
}

// Each comma-decimal locale must give the same picture as the C locale, with and without the
// fitted curve. A locale that is not installed skips the test.
TEST(CliRender, PictureIsTheSameUnderACommaLocale) {
    const velmora::testing::TempDir dir;
    for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        if (!localeInstalled(locale)) GTEST_SKIP() << locale << " is not installed (make deps generates it)";
        for (const std::string fit : {"", "--fit "}) {
            SCOPED_TRACE(fit);
            const auto plain = dir.path() / "c.png";
            const auto local = dir.path() / "local.png";
            const std::string arguments = "render " + fit + quoted(kTwoProcesses) + " --seed 1 -o ";
            ASSERT_EQ(runCli(arguments + quoted(plain.string()), "LC_ALL=C").status, 0);
            ASSERT_EQ(runCli(arguments + quoted(local.string()), std::string("LC_ALL=") + locale).status, 0);
            const QImage expected = picture(plain);
            const QImage actual = picture(local);
            ASSERT_EQ(actual.size(), expected.size());
            EXPECT_EQ(differingPixels(actual, expected), 0);
        }
    }
}

// The values ±2e154 in process 2 have squares beyond the largest double. The fit is refused with
// status 4, the reason names the process, and no picture file appears.
TEST(CliRender, RefusedFitSaysWhy) {
    const velmora::testing::TempDir dir;
    const std::string big = "2" + std::string(154, '0');
    const auto file = dir.write("wide.txt", "1 1\n2 3\n3 2\n\n1 " + big + "\n2 -" + big + "\n");
    const auto out = dir.path() / "wide.png";
    const CliRun run = runCli("render --fit " + quoted(file.string()) + " -o " + quoted(out.string()));
    EXPECT_EQ(run.status, 4);
    EXPECT_THAT(run.err, HasSubstr("the spread of the values is too large to compute with in process 2"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A run that fails leaves the picture that was there as it was, and no temporary file beside it.
TEST(CliRender, AFailedRunWritesNoPicture) {
    const velmora::testing::TempDir dir;
    const auto empty = dir.write("empty.txt", "");
    const auto flat = dir.write("flat.txt", "1 5\n2 5\n3 5\n");
    const std::string missing = (dir.path() / "typo.txt").string();
    struct Case {
        std::string arguments;
        int status;
    };
    // Status 2 is a file that cannot be read and 3 one with no point. Status 4 is a refused step
    // on flat.txt, whose values are all 5.
    const std::vector<Case> cases = {
        {"render " + quoted(missing), 2},           {"render " + quoted(empty.string()), 3},
        {"render --fit " + quoted(flat.string()), 4}, {"render --phase " + quoted(flat.string()), 4},
        {"periodogram " + quoted(missing), 2},      {"periodogram " + quoted(empty.string()), 3},
        {"periodogram " + quoted(flat.string()), 4},
    };
    for (const char* name : {"keep.png", "keep.svg"}) {
        const auto keep = dir.write(name, "a good picture");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments + " " + name);
            const CliRun run = runCli(c.arguments + " -o " + quoted(keep.string()));
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(contentsOf(keep), "a good picture");
            // The same failure aimed at a name that does not exist yet must not create that file.
            const CliRun fresh = runCli(c.arguments + " -o " + quoted((dir.path() / ("new-" + std::string(name))).string()));
            EXPECT_EQ(fresh.status, c.status);
        }
    }
    // Only the four files the test wrote may remain: no new-* picture from the fresh runs and no
    // temporary file from any run.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty.txt", "flat.txt", "keep.png", "keep.svg"}));
}

TEST(CliRender, StandardInputDrawsAsTheFile) {
    const velmora::testing::TempDir dir;
    const auto fromFile = dir.path() / "file.png";
    const auto fromInput = dir.path() / "input.png";
    ASSERT_EQ(runCli("render --fit --seed 2 " + quoted(kTwoProcesses) + " -o " + quoted(fromFile.string())).status, 0);
    // Here '-' reads the same example redirected into standard input; with the same seed, no pixel
    // may differ.
    const CliRun run = runCli("render --fit --seed 2 - -o " + quoted(fromInput.string()) + " < " + quoted(kTwoProcesses));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(differingPixels(picture(fromFile), picture(fromInput)), 0);
}

}  // namespace
