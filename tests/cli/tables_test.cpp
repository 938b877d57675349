// Tables and whole files through the built velmora-cli: what each gives, and what goes wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/temp_dir.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;
using ::testing::HasSubstr;

// Full path of a bundled example file.
std::string example(const std::string& name) { return std::string(VELMORA_EXAMPLES_DIR) + "/" + name; }

// Returns the process names in output order, so a test can compare the processes a table gave.
std::vector<std::string> namesOf(const nlohmann::json& json) {
    std::vector<std::string> names;
    for (const auto& process : json["processes"]) names.push_back(process["name"]);
    return names;
}

// For each example, the names, the weighted flag and the presence of time_origin must match. A
// weighted read also gives the first process a sigmas array.
TEST(CliTables, ExampleTablesGiveTheirProcesses) {
    struct Case {
        std::string file;
        std::vector<std::string> names;
        bool weighted;
        bool dated;
    };
    const Case cases[] = {
        {"wide_three_bands.csv", {"V", "R", "I"}, false, false},
        {"long_stations_dates.csv", {"north", "south"}, false, true},
        {"semicolon_decimal_comma.csv", {"value"}, true, false},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli("read " + quoted(example(c.file)));
        ASSERT_EQ(run.status, 0) << c.file << run.err;
        const auto json = nlohmann::json::parse(run.out);
        EXPECT_EQ(namesOf(json), c.names) << c.file;
        EXPECT_EQ(json["weighted"], c.weighted) << c.file;
        EXPECT_EQ(json.contains("time_origin"), c.dated) << c.file;
        EXPECT_EQ(json["processes"][0].contains("sigmas"), c.weighted) << c.file;
    }
    // Times are counted in days from time_origin; the second time of the first process is 1.0.
    const auto dated = nlohmann::json::parse(runCli("read " + quoted(example("long_stations_dates.csv"))).out);
    EXPECT_EQ(dated["time_origin"], "2024-03-05");
    EXPECT_EQ(dated["time_unit"], "days");
    EXPECT_EQ(dated["processes"][0]["times"][1], 1.0);
    // Decimal commas: 0,240;3,4784 is the point (0.24, 3.4784), not four numbers.
    const auto comma = nlohmann::json::parse(runCli("read " + quoted(example("semicolon_decimal_comma.csv"))).out);
    EXPECT_EQ(comma["processes"][0]["times"][0], 0.24);
    EXPECT_EQ(comma["processes"][0]["values"][0], 3.4784);
    EXPECT_EQ(comma["processes"][0]["sigmas"][0], 0.02);
}

// The table has columns a, b and c, and rows 3 and 4 lose cells. With column c as the time, a and
// b become processes. Process a keeps times 30, 50 and 70, and b loses row 3 to NA. Row 4 has no
// time, so it drops for both, leaving three points out in all.
TEST(CliTables, OptionsFormatAndStandardInput) {
    const velmora::testing::TempDir dir;
    const std::string table = quoted(dir.write("table", "a;b;c\n1;2;30\n2;4;50\n3;NA;70\n4;8;\n").string());
    // Standard input has no name to go by: the format is given.
    CliRun run = runCli("read - --format table --time-column c --group-column 0 < " + table);
    EXPECT_EQ(run.status, 1) << "columns are numbered from 1";
    run = runCli("read - --format table --time-column 3 < " + table);
    ASSERT_EQ(run.status, 0) << run.err;
    auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["caption"], "Velmora - standard input");
    EXPECT_EQ(namesOf(json), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(json["processes"][1]["times"], (std::vector<double>{30, 50}));
    EXPECT_THAT(run.err, HasSubstr("points left out for empty or missing (NA) cells: 3"));

    // Without --format a .csv is a table, and --format blocks reads it as blocks of numbers.
    const auto file = dir.write("t.csv", "1,2\n3,4\n");
    // Read as a table, the process gets an empty name. Read as blocks, the four numbers form the
    // points (1, 2) and (3, 4).
    EXPECT_EQ(nlohmann::json::parse(runCli("read " + quoted(file.string())).out)["processes"][0]["name"], "");
    json = nlohmann::json::parse(runCli("read --format blocks " + quoted(file.string())).out);
    EXPECT_EQ(json["processes"][0]["times"], (std::vector<double>{1, 3}));
}

// Each bad table is tried with read, fit and render, which must all stop with the same status and
// reason and print nothing on standard output. A number beyond the doubles counts like an
// unreadable file, status 2. Structural faults and a zero error give status 3.
TEST(CliTables, ABadTableEndsLikeAnUnreadableFile) {
    const velmora::testing::TempDir dir;
    struct Case {
        std::string name, text;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"ragged.csv", "t,x\n1,2\n3\n", 3, "Line 3 of the table has 1 cells where the first row has 2."},
        {"text.csv", "t,x\n1,2\n2,oops\n", 3, "Line 3 of the table holds something other than a number in column \"x\"."},
        {"header.csv", "t,x\n", 3, "The table holds only a header, no row of data below it."},
        {"sigma.csv", "t,x,err\n1,2,0.1\n2,3,0\n", 3, "measurement error that is not above zero"},
        {"huge.tsv", "t\tx\n1\t1e999\n", 2, "too large for a double-precision value"},
    };
    for (const Case& c : cases) {
        const auto file = dir.write(c.name, c.text);
        for (const std::string& command : std::vector<std::string>{"read", "fit", "render -o " + quoted((dir.path() / "p.png").string())}) {
            const CliRun run = runCli(command + " " + quoted(file.string()));
            EXPECT_EQ(run.status, c.status) << c.name << " " << command;
            EXPECT_THAT(run.err, HasSubstr(c.message)) << c.name << " " << command;
            EXPECT_TRUE(run.out.empty()) << c.name << " " << command;
        }
    }
}

// The decimal-comma example has an error column, so its fit is weighted. Without VELMORA_LANG the
// text is Russian, and VELMORA_LANG=en switches it to English.
TEST(CliTables, AnErrorColumnMakesTheFitWeighted) {
    const std::string file = quoted(example("semicolon_decimal_comma.csv"));
    const CliRun run = runCli("fit --json " + file);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["weighted"], true);
    EXPECT_EQ(json["method"], "periodogram");
    EXPECT_THAT(json["text"].get<std::string>(), HasSubstr("Подбор взвешенный"));
    EXPECT_THAT(runCli("fit " + file, "VELMORA_LANG=en").out, HasSubstr("The fit is weighted"));

    // The search asked for only leads the weighted refinement to the same floor.
    const CliRun search = runCli("fit --json --method search --seed 1 " + file);
    ASSERT_EQ(search.status, 0) << search.err;
    const auto searched = nlohmann::json::parse(search.out);
    EXPECT_EQ(searched["method"], "search");
    // B from the search path must agree with B from the periodogram path to a relative 1e-9.
    EXPECT_NEAR(searched["B"].get<double>(), json["B"].get<double>(), 1e-9 * json["B"].get<double>());
    // The unweighted search alone cannot give the weighted fit.
    const CliRun alone = runCli("fit --no-refine --method search " + file);
    EXPECT_EQ(alone.status, 1);
    EXPECT_THAT(alone.err, HasSubstr("--no-refine"));
    EXPECT_EQ(alone.out, "");
}

// Builds processes blocks, each of points lines "k v" with k counting from 0 and v = (7k + p) mod
// 13, followed by two empty lines.
std::string blocks(int processes, int points) {
    std::string text;
    for (int p = 0; p < processes; ++p) {
        for (int k = 0; k < points; ++k) text += std::to_string(k) + " " + std::to_string((k * 7 + p) % 13) + "\n";
        text += "\n\n";
    }
    return text;
}

// The block reader keeps 10 processes of 100 points, so 12 blocks of 150 read as ten of 100, while
// --whole keeps all 12 of 150. The last value checked is (149*7 + 11) mod 13 = 1054 mod 13 = 1.
TEST(CliTables, WholeReadsPastTheBlockLimitsAndFitsThem) {
    const velmora::testing::TempDir dir;
    const std::string file = quoted(dir.write("large.txt", blocks(12, 150)).string());
    const auto counts = [](const CliRun& run) {
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::size_t> points;
        const auto json = nlohmann::json::parse(run.out);
        for (const auto& process : json["processes"]) points.push_back(process["times"].size());
        return points;
    };
    EXPECT_EQ(counts(runCli("read " + file)), std::vector<std::size_t>(10, 100));
    const CliRun whole = runCli("read --whole " + file);
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(counts(whole), std::vector<std::size_t>(12, 150));
    EXPECT_EQ(nlohmann::json::parse(whole.out)["processes"][11]["values"][149], (149 * 7 + 11) % 13);

    // Fit, periodogram and render must each accept all twelve processes when the file is read
    // whole.
    const CliRun fit = runCli("fit --json --whole " + file);
    ASSERT_EQ(fit.status, 0) << fit.err;
    const auto json = nlohmann::json::parse(fit.out);
    EXPECT_EQ(json["method"], "periodogram");
    EXPECT_TRUE(json["B"].is_number()) << "a finite B";
    EXPECT_EQ(json["processes"].size(), 12u);
    for (const std::string& command : std::vector<std::string>{"periodogram --json", "render --fit -o " + quoted((dir.path() / "f.png").string())}) {
        const CliRun run = runCli(command + " --whole " + file);
        EXPECT_EQ(run.status, 0) << command << run.err;
    }
    // Within the limits the whole reading gives exactly what the block reader gives.
    const std::string small = quoted(example("three_processes.txt"));
    EXPECT_EQ(runCli("read --seed 3 --whole " + small).out, runCli("read --seed 3 " + small).out);
}

// Each table lists every id once per row, so 20 rows give each id 20 points. All 1000 ids must be
// read in order up to s999. A fit over 200 processes must still finish with a finite B.
TEST(CliTables, ATwoHundredProcessTableFitsAndAThousandReads) {
    const velmora::testing::TempDir dir;
    const auto table = [&](int processes) {
        std::string text = "id,t,x\n";
        for (int row = 0; row < 20; ++row)
            for (int p = 0; p < processes; ++p)
                text += "s" + std::to_string(p) + "," + std::to_string(row) + "," + std::to_string((p + row * 5) % 7) + "\n";
        return quoted(dir.write("many" + std::to_string(processes) + ".csv", text).string());
    };
    const CliRun run = runCli("read " + table(1000));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json["processes"].size(), 1000u);
    EXPECT_EQ(json["processes"][999]["name"], "s999");
    EXPECT_EQ(json["processes"][999]["values"].size(), 20u);

    const CliRun fit = runCli("fit --json " + table(200));
    ASSERT_EQ(fit.status, 0) << fit.err;
    const auto fitted = nlohmann::json::parse(fit.out);
    EXPECT_EQ(fitted["method"], "periodogram");
    EXPECT_TRUE(fitted["B"].is_number());
    EXPECT_EQ(fitted["processes"].size(), 200u);
}

}  // namespace
