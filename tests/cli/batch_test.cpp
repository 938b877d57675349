// velmora-cli batch: one JSON line per file in input order, a status each, and a batch that goes on
// past files it cannot fit.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/temp_dir.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;
using velmora::testing::TempDir;

std::string sinusoidFile(double b, double phase) {
    std::ostringstream text;
    text.precision(17);
    for (int k = 0; k < 25; ++k) {
        const double t = 0.5 + 0.9 * k;
        text << t << ' ' << 3 + 2 * std::sin(b * t + phase) + 0.05 * std::sin(7.7 * k) << "\r\n";
    }
    return text.str();
}

// The same sinusoid as a spreadsheet would export it: a header, commas, one process.
std::string sinusoidTable(double b, double phase) {
    std::istringstream blocks(sinusoidFile(b, phase));
    std::string table = "time,flux\n";
    for (std::string t, x; blocks >> t >> x;) table += t + "," + x + "\n";
    return table;
}

// A folder as a user might hand over: good files, an empty one, a binary one, a constant one, tables
// good and bad, and a file a batch does not take.
struct MixedFolder {
    TempDir dir;
    MixedFolder() {
        dir.write("a_good.txt", sinusoidFile(0.7, 1));
        dir.write("b_empty.txt", "");
        dir.write("c_binary.txt", std::string("\x00\x01\xff\xfe\x7f\x00 \x02", 8));
        dir.write("d_constant.txt", "1 5\n2 5\n3 5\n");
        dir.write("E_GOOD.TXT", sinusoidFile(1.3, 2));
        dir.write("f_wide.csv", sinusoidTable(0.8, 0.3));
        dir.write("G_HEADER_ONLY.TSV", "time\tflux\n");
        dir.write("notes.dat", "1 2\n3 4\n");
        dir.write(".hidden.txt", sinusoidFile(0.4, 0));
    }
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }
};

std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        EXPECT_NO_THROW(lines.push_back(nlohmann::json::parse(line))) << line;
    }
    return lines;
}

struct Expected {
    std::string name;
    int status;
};

void expectResults(const std::vector<nlohmann::json>& lines, const MixedFolder& folder,
                   const std::vector<Expected>& expected) {
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(lines[i]["file"], folder.file(expected[i].name));
        EXPECT_EQ(lines[i]["status"], expected[i].status);
        if (expected[i].status == 0) {
            EXPECT_TRUE(lines[i]["B"].is_number());
            EXPECT_EQ(lines[i]["source"], "file");
            EXPECT_FALSE(lines[i].contains("error"));
        } else {
            EXPECT_FALSE(lines[i]["error"].get<std::string>().empty());
            EXPECT_FALSE(lines[i].contains("B"));
        }
    }
}

const std::vector<Expected> kFolderResults = {
    {"E_GOOD.TXT", 0},  {"G_HEADER_ONLY.TSV", 3}, {"a_good.txt", 0}, {"b_empty.txt", 3},
    {"c_binary.txt", 3}, {"d_constant.txt", 4},    {"f_wide.csv", 0}};

TEST(CliBatch, FolderOfGoodAndBadFilesInNameOrderWithTheirStatuses) {
    const MixedFolder folder;
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const CliRun run = runCli("batch --seed 5 --jobs " + std::string(jobs) + " " + quoted(folder.dir.path().string()));
        EXPECT_EQ(run.status, 5) << run.err;
        expectResults(jsonLines(run.out), folder, kFolderResults);
    }
}

TEST(CliBatch, RecursiveAlsoFitsSubDirectoriesButNotHiddenOnes) {
    const MixedFolder folder;
    std::filesystem::create_directories(folder.dir.path() / "sub" / "deeper");
    std::filesystem::create_directories(folder.dir.path() / ".cache");
    folder.dir.write("sub/deeper/z.txt", sinusoidFile(0.9, 0.5));
    folder.dir.write(".cache/y.txt", sinusoidFile(0.9, 0.5));
    std::filesystem::create_directory_symlink(folder.dir.path(), folder.dir.path() / "sub" / "loop");

    const std::string path = quoted(folder.dir.path().string());
    std::vector<Expected> withSub = kFolderResults;
    withSub.push_back({"sub/deeper/z.txt", 0});
    expectResults(jsonLines(runCli("batch --recursive " + path).out), folder, withSub);
    expectResults(jsonLines(runCli("batch " + path).out), folder, kFolderResults);
}

TEST(CliBatch, AFileGivesTheFieldsFitGivesIt) {
    const MixedFolder folder;
    const std::string good = quoted(folder.file("a_good.txt"));
    const CliRun batch = runCli("batch --seed 5 " + good);
    const CliRun fit = runCli("fit --json --seed 5 " + good);
    ASSERT_EQ(batch.status, 0) << batch.err;
    auto line = nlohmann::json::parse(batch.out);
    line.erase("file");
    line.erase("status");
    EXPECT_EQ(line, nlohmann::json::parse(fit.out));
}

TEST(CliBatch, PathsFromStandardInputKeepTheirOrder) {
    const MixedFolder folder;
    // A missing file, CR LF and an empty line among them; each path as it is given.
    const std::string paths = folder.file("d_constant.txt") + "\n" + folder.file("a_good.txt") + "\r\n\n" +
                              folder.file("missing.txt") + "\n" + folder.file("E_GOOD.TXT");
    const TempDir scratch;
    const auto list = scratch.write("paths", paths);
    const CliRun fed = runCli("batch --jobs 2 - < " + quoted(list.string()));
    EXPECT_EQ(fed.status, 5) << fed.err;
    expectResults(jsonLines(fed.out), folder,
                  {{"d_constant.txt", 4}, {"a_good.txt", 0}, {"missing.txt", 2}, {"E_GOOD.TXT", 0}});
}

TEST(CliBatch, ASlowFirstFileStillPrintsFirst) {
    // Ten processes of five thousand points, read whole, take a second or so to fit, several times
    // the writer's wait before it looks again; five points take milliseconds. The small files finish
    // first on the second worker but wait for their turn.
    const TempDir dir;
    std::ostringstream large;
    large.precision(17);
    for (int p = 0; p < 10; ++p) {
        for (int k = 0; k < 5000; ++k) large << 0.3 * k + 0.01 * p << ' ' << p + std::sin(0.8 * k + p) + 0.3 * std::sin(5.1 * k * k) << "\n";
        large << "\n";
    }
    std::vector<std::string> names = {"large.txt"};
    dir.write("large.txt", large.str());
    for (const char* small : {"small1.txt", "small2.txt", "small3.txt"}) {
        dir.write(small, "0 1\n1 3\n2 2\n3 0\n4 1.5\n");
        names.emplace_back(small);
    }
    std::string paths;
    for (const std::string& name : names) paths += " " + quoted((dir.path() / name).string());
    const CliRun run = runCli("batch --whole --seed 3 --jobs 2" + paths);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<nlohmann::json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(lines[i]["file"], (dir.path() / names[i]).string()) << i;
}

TEST(CliBatch, AllFittedIsStatusZeroAndAnUnwritableOutputIsStatusOne) {
    const MixedFolder folder;
    const std::string good = quoted(folder.file("a_good.txt")) + " " + quoted(folder.file("E_GOOD.TXT"));
    const CliRun run = runCli("batch " + good);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(jsonLines(run.out).size(), 2u);
    EXPECT_TRUE(run.err.empty()) << run.err;  // no progress bar when standard error is not a terminal

    const CliRun full = runCli("batch " + good + " > /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("Cannot write standard output: No space left on device"), std::string::npos) << full.err;

    EXPECT_EQ(runCli("batch").status, 1);
    EXPECT_EQ(runCli("batch --jobs 0 " + good).status, 1);
}

TEST(CliBatch, SpreadOverGnuParallelThroughStandardInput) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    const MixedFolder folder;
    const TempDir scratch;
    std::string paths;
    for (const auto& e : kFolderResults) paths += folder.file(e.name) + "\n";
    const auto list = scratch.write("paths", paths);
    // Two lines per chunk, each chunk one batch; --keep-order puts the chunks back in input order.
    const std::string command = "parallel --will-cite --pipe --keep-order -N 2 -j 2 " + quoted(VELMORA_CLI) +
                                " batch --jobs 1 - < " + quoted(list.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    const int raw = ::pclose(pipe);
    // parallel exits with the number of failed jobs: the chunks holding unfitted files.
    int failedChunks = 0;
    for (std::size_t i = 0; i < kFolderResults.size(); i += 2)
        failedChunks += kFolderResults[i].status != 0 ||
                        (i + 1 < kFolderResults.size() && kFolderResults[i + 1].status != 0);
    EXPECT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), failedChunks);
    expectResults(jsonLines(out), folder, kFolderResults);
}

}  // namespace
