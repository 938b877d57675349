// How velmora-cli takes its arguments.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;

TEST(CliArguments, SeedIsADecimalThatFitsIn64Bits) {
    struct Case {
        std::string seed;
        int status;
    };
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
        for (const std::string command : {"read", "fit", "render -o /dev/null"}) {
            SCOPED_TRACE(command + " --seed '" + c.seed + "'");
            const CliRun run = runCli(command + " --seed " + quoted(c.seed));
            EXPECT_EQ(run.status, c.status);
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
        EXPECT_EQ(!run.err.empty(), c.messageOnStandardError) << run.err;
        if (c.status == 0) {
            EXPECT_THAT(run.out, ::testing::HasSubstr("fit"));
        }
    }
}

}  // namespace
