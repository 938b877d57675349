// What velmora-cli does when its output cannot be written: a message and exit status 1, never a
// silent success.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(CliOutput, TheSameUnderACommaLocale) {
    const std::string file = quoted(std::string(VELMORA_EXAMPLES_DIR) + "/two_processes.txt");
    for (const std::string& command : {"read " + file, "fit --seed 2 " + file, "fit --seed 2 --json " + file}) {
        SCOPED_TRACE(command);
        const CliRun plain = runCli(command, "LC_ALL=C");
        ASSERT_EQ(plain.status, 0);
        ASSERT_NE(plain.out.find('.'), std::string::npos);
        for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
            EXPECT_EQ(runCli(command, std::string("LC_ALL=") + locale).out, plain.out) << locale;
        }
    }
}

TEST(CliOutput, AFullDeviceEndsInStatus1) {
    const std::vector<std::string> commands = {
        "read --seed 1 >/dev/full",
        "fit --seed 1 >/dev/full",
        "fit --seed 1 --json >/dev/full",
        "render --seed 1 -o /dev/full",
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        const CliRun run = runCli(command);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr("No space left on device"));
    }
}

// Every failed write names the file and the system's cause, the SVG writer's as well.
TEST(CliOutput, AFullDeviceNamesTheFileAndTheCause) {
    const velmora::testing::TempDir dir;
    const auto svg = dir.path() / "full.svg";
    std::filesystem::create_symlink("/dev/full", svg);
    for (const std::string command : {"render --seed 1 -o ", "periodogram --seed 1 -o "}) {
        SCOPED_TRACE(command);
        const CliRun run = runCli(command + quoted(svg.string()));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-cli: Cannot write " + svg.string() + ": No space left on device.\n");
    }
}

// Standard output that cannot take the periodogram's text fails the run: its picture is not put in
// place either, and a picture already there stays as it was.
TEST(CliOutput, AFullStandardOutputLeavesThePictureAsItWas) {
    const velmora::testing::TempDir dir;
    const auto fresh = dir.path() / "fresh.png";
    const auto kept = dir.path() / "kept.png";
    dir.write("kept.png", "an earlier picture");
    for (const auto& picture : {fresh, kept}) {
        SCOPED_TRACE(picture.string());
        const CliRun run = runCli("periodogram --seed 1 -o " + quoted(picture.string()) + " >/dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr("No space left on device"));
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a staged file was left";
}

// Under cron or as root XDG_RUNTIME_DIR is unset; Qt's complaint about it is no message of the tool.
TEST(CliOutput, NoQtMessagesOnStandardError) {
    const velmora::testing::TempDir dir;
    const std::string two = quoted(std::string(VELMORA_EXAMPLES_DIR) + "/two_processes.txt");
    for (const std::string& command : {"render --seed 1 " + two + " -o " + quoted((dir.path() / "a.png").string()),
                                       "render --seed 1 " + two + " -o " + quoted((dir.path() / "a.svg").string()),
                                       "periodogram --seed 1 " + two + " -o " + quoted((dir.path() / "p.png").string())}) {
        SCOPED_TRACE(command);
        const CliRun run = runCli(command + " >/dev/null", "env -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CliOutput, AnUnwritablePictureEndsInStatus1) {
    const velmora::testing::TempDir dir;
    const CliRun run = runCli("render --seed 1 -o " + quoted((dir.path() / "missing" / "out.png").string()));
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("Cannot write " + (dir.path() / "missing" / "out.png").string() +
                                   ": No such file or directory."));
}

struct PipeRun {
    bool exited = false;
    int status = -1;  // the exit status, or the signal that ended it
    std::string err;
};

// Runs velmora-cli with its standard output on a pipe whose reading end is already closed, so the
// first write fails whatever the timing.
PipeRun runIntoClosedPipe(const std::vector<std::string>& arguments, bool ignoreSigpipe) {
    const velmora::testing::TempDir dir;
    const std::string errPath = (dir.path() / "stderr").string();
    int ends[2];
    if (::pipe(ends) != 0) return {};
    ::close(ends[0]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
        ::dup2(ends[1], STDOUT_FILENO);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(VELMORA_CLI)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(VELMORA_CLI, argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    int raw = 0;
    if (child < 0 || ::waitpid(child, &raw, 0) != child) return {};
    PipeRun run;
    run.exited = WIFEXITED(raw);
    run.status = run.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    std::ifstream err(errPath);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

TEST(CliOutput, AClosedPipe) {
    for (const auto& command : std::vector<std::vector<std::string>>{{"read", "--seed", "1"}, {"fit", "--seed", "1"}}) {
        SCOPED_TRACE(command.front());
        // As any filter: SIGPIPE ends it.
        const PipeRun killed = runIntoClosedPipe(command, false);
        EXPECT_FALSE(killed.exited);
        EXPECT_EQ(killed.status, SIGPIPE);
        // With SIGPIPE ignored by the caller the write fails, and that is reported.
        const PipeRun refused = runIntoClosedPipe(command, true);
        EXPECT_TRUE(refused.exited);
        EXPECT_EQ(refused.status, 1);
        EXPECT_THAT(refused.err, HasSubstr("Broken pipe"));
    }
}

}  // namespace
