// How velmora-cli takes its arguments.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_run.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;

// Each seed string is tried under three subcommands, so seed parsing must behave the same for
// read, fit and render; render gets -o /dev/null so that a successful run writes no picture file.
TEST(CliArguments, SeedIsADecimalThatFitsIn64Bits) {
    struct Case {
        std::string seed;
        int status;
    };
    // Only the two bounds succeed: 0, and 18446744073709551615, the largest unsigned 64-bit value.
    // One past it, a sign, an exponent, a hex prefix, a leading space and the empty string all
    // give status 1.
    const std::vector<Case> cases = {
        {"0", 0},
        {"18446744073709551615", 0},
        {"-1", 1},
        {"18446744073709551616", 1},
        {"99999999999999999999999", 1},
        {"+5", 1},
        {"1e3", 1},
        {"0x10", 1},
        {" 5", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        // Taking the command by value builds a std::string from each literal, so the "+" below
        // joins strings rather than char pointers.
        for (const std::string command : {"read", "fit", "render -o /dev/null"}) {
            SCOPED_TRACE(command + " --seed '" + c.seed + "'");
            // quoted() keeps the empty seed as one empty shell word, so the tool sees --seed with
            // an empty value rather than no value at all.
            const CliRun run = runCli(command + " --seed " + quoted(c.seed));
            EXPECT_EQ(run.status, c.status);
            // A refused seed must leave standard output empty, and its message must name the
            // option.
            if (c.status != 0) {
                EXPECT_TRUE(run.out.empty());
                EXPECT_THAT(run.err, ::testing::HasSubstr("--seed"));
            }
        }
    }
}

TEST(CliArguments, HelpSucceedsAndUnknownWordsAreUsageErrors) {
    struct Case {
        const char* arguments;
        int status;
        bool messageOnStandardError;
    };
    // Calling with no arguments at all counts as a usage error with a message. --help, alone or
    // after a command, succeeds and writes nothing to standard error.
    const Case cases[] = {
        {"--help", 0, false},
        {"fit --help", 0, false},
        {"--frobnicate", 1, true},
        {"fit --frobnicate", 1, true},
        {"frobnicate", 1, true},
        {"", 1, true},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.arguments);
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run.status, c.status);
        // Comparing the emptiness of standard error with the flag checks both ways: help writes
        // nothing there, and each error writes something.
        EXPECT_EQ(!run.err.empty(), c.messageOnStandardError) << run.err;
        if (c.status == 0) {
            EXPECT_THAT(run.out, ::testing::HasSubstr("fit"));
        }
    }
}

// Every usage message names what is wrong, on one line in the tool's own form, and prints nothing.
TEST(CliArguments, MessagesSayWhatIsWrong) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"frobnicate", "Unknown command frobnicate"},
        {"--bogus", "Unknown option --bogus"},
        {"", "A command is required"},
        {"batch --jobs abc x", "--jobs abc is not a whole number"},
        {"batch --jobs 2000 x", "--jobs 2000 is out of range: from 1 to 1024"},
        {"render --size 100000x100000 -o x.png", "--size 100000x100000 is too large"},
        {"render --size 16384x16384 -o x.png", "--size 16384x16384 is too large"},
        {"render --size 751x -o x.png", "--size 751x is not WxH in pixels"},
        {"render --size 0x500 -o x.png", "--size 0x500 has a side of 0 pixels"},
        {"fit --seed x", "--seed x is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, ::testing::StartsWith(std::string("velmora-cli: ") + c.message));
        // Exactly one newline means the message is a single line, with no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(CliArguments, HelpShowsNoDefaultsOfFlags) {
    for (const char* command : {"fit --help", "batch --help"}) {
        const CliRun run = runCli(command);
        EXPECT_THAT(run.out, ::testing::HasSubstr("--no-refine")) << command;
        EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("{false}"))) << command;
    }
}

TEST(CliArguments, HelpAndVersionThatCannotBeWrittenFail) {
    for (const char* arguments : {"--help", "--version", "fit --help"}) {
        SCOPED_TRACE(arguments);
        // Redirecting standard output to /dev/full makes the write fail with "No space left on
        // device", so help and version must detect that failure and exit 1 instead of 0.
        const CliRun run = runCli(std::string(arguments) + " >/dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "velmora-cli: Cannot write standard output: No space left on device.\n");
    }
}

}  // namespace
