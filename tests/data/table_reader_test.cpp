/*
 * Tests the table reader against many layouts. Each good table is read twice: whole through
 * readTableText, and one byte at a time through TableReader::feed and then finish. Both reads must
 * match a single Expected record of series, delimiter, skipped count, decimal comma and time
 * origin. Each bad table must give the same problem kind, line and column from both reads. Further
 * tests cover readTable on a missing path and on a directory, refusal of an endless line, the
 * bundled example files, and the problem messages in both languages.
 */
#include "data/table_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "data/temp_dir.h"
#include "report/messages.h"
#include "report/one_language.h"
#include "report/table_text.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;

// What a good table must read as. Brace-initialised cases fill the fields in order (series,
// delimiter, skipped, origin, decimalComma), as in {{...}, ';', 0, "", true}; the defaults
// describe commas, nothing skipped, plain-number times and point decimals.
struct Expected {
    std::vector<TableSeries> series;
    char delimiter = ',';
    long long skipped = 0;
    std::string origin{};  // empty: the times are plain numbers
    bool decimalComma = false;
};

struct GoodCase {
    const char* what;
    std::string text;
    Expected expected;
    // Left empty, the reader picks the time, value, group and error columns itself. A ColumnChoice
    // number counts from 1 and a name matches regardless of case: time "C" with value 1 on header
    // "a,b,c" gives series "a" with times from column c.
    TableOptions options{};
};

// Lets gtest name a failing case by its description instead of dumping the table bytes.
void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.what; }

// An empty sigma stands for an unweighted series.
TableSeries series(std::string name, std::vector<double> t, std::vector<double> x, std::vector<double> sigma = {}) {
    return {.name = std::move(name), .t = std::move(t), .x = std::move(x), .sigma = std::move(sigma)};
}

// The doubles are compared exactly, so expected times such as 14.0 / 24 must equal the reader's
// arithmetic bit for bit. The ASSERT on the size stops the check before the loop would index past
// the shorter list.
void expectSameData(const TableData& data, const Expected& expected) {
    ASSERT_EQ(data.series.size(), expected.series.size());
    for (std::size_t s = 0; s < data.series.size(); ++s) {
        SCOPED_TRACE("series " + std::to_string(s));
        EXPECT_EQ(data.series[s].name, expected.series[s].name);
        EXPECT_EQ(data.series[s].t, expected.series[s].t);
        EXPECT_EQ(data.series[s].x, expected.series[s].x);
        EXPECT_EQ(data.series[s].sigma, expected.series[s].sigma);
    }
    EXPECT_EQ(data.delimiter, expected.delimiter);
    EXPECT_EQ(data.skippedPoints, expected.skipped);
    EXPECT_EQ(data.decimalComma, expected.decimalComma);
    // Whether the read is weighted is judged from the first expected series, so every good case
    // lists at least one series.
    EXPECT_EQ(data.weighted, !expected.series.front().sigma.empty());
    EXPECT_EQ(data.datedTime, !expected.origin.empty());
    EXPECT_EQ(data.timeOrigin, expected.origin);
    // Dated times come out in days counted from the origin, and the origin is the earliest time's
    // text as written in the file.
    EXPECT_EQ(data.timeUnit, expected.origin.empty() ? "" : "days");
}

// Rows "t,10t" for t = 0..count-1 under a header "t,x".
std::string numberedRows(int count) {
    std::string text = "t,x\n";
    for (int t = 0; t < count; ++t) text += std::to_string(t) + "," + std::to_string(10 * t) + "\n";
    return text;
}

class GoodTables : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodTables, GiveTheirSeries) {
    const GoodCase& c = GetParam();
    const TableResult whole = readTableText(c.text, c.options);
    // gtest evaluates the streamed message only when the assertion fails, so
    // std::get<TableProblem> runs only when the result holds a problem.
    ASSERT_TRUE(std::holds_alternative<TableData>(whole))
        << tableProblemText(std::get<TableProblem>(whole), Language::English);
    expectSameData(std::get<TableData>(whole), c.expected);

    // Fed one byte at a time (line ends and quotes split across chunks), it reads the same.
    TableReader reader(c.options);
    for (const char byte : c.text) reader.feed(std::string_view(&byte, 1));
    // finish must still deliver a last line with no line end, such as the "5,6" that closes the
    // byte order mark case.
    const TableResult bytewise = reader.finish();
    ASSERT_TRUE(std::holds_alternative<TableData>(bytewise));
    expectSameData(std::get<TableData>(bytewise), c.expected);
}

// Worked numbers for these cases. The origin "2024-03-05 00:00:00+02:00" is 22:00 UTC on the 4th,
// so 12:00Z is 14/24 days later, a bare "2024-03-06" read as UTC midnight is 26/24, and
// 06:00:00.5-0100 is 9 h 0.5 s later. In the NA case, one bad cell each in rows 0 to 2 plus a NaN
// time dropping both points in row 3 gives 5 skipped. The cell 1e-400 reads as 0, and "-2,5e3"
// reads as -2500.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GoodTables,
    ::testing::Values(
        GoodCase{"wide with a header: each further column a process",
                 "time,a,b\n0,1.5,2\n1,2.5,3\n",
                 {{series("a", {0, 1}, {1.5, 2.5}), series("b", {0, 1}, {2, 3})}}},
        GoodCase{"long: a text column groups the rows, in order of first appearance",
                 "band,t,mag\ng,1,10\nr,1,20\ng,2,11\n",
                 {{series("g", {1, 2}, {10, 11}), series("r", {1}, {20})}}},
        GoodCase{"long without a header",
                 "a,1,2\nb,1,3\na,2,4\n",
                 {{series("a", {1, 2}, {2, 4}), series("b", {1}, {3})}}},
        GoodCase{"semicolons with decimal commas",
                 "t;x\n0,5;3,035\n1,5;-2,5e3\n2;7\n",
                 {{series("x", {0.5, 1.5, 2}, {3.035, -2500, 7})}, ';', 0, "", true}},
        GoodCase{"tabs with decimal commas",
                 "t\tx\ty\n1\t2,5\t3\n2\t-0,25\t4.5\n",
                 {{series("x", {1, 2}, {2.5, -0.25}), series("y", {1, 2}, {3, 4.5})}, '\t', 0, "", true}},
        GoodCase{"runs of spaces, exponents, signs, no header",
                 "  0   1.5e-3\n1 +2E+2\n-1.25e1\t-.5\n3 1e-400\n",
                 {{series("", {0, 1, -12.5, 3}, {0.0015, 200, -0.5, 0})}, ' '}},
        GoodCase{"quoted cells, a separator and a doubled quote inside quotes",
                 "\"t\",\"flux, \"\"mJy\"\"\"\n\"1\",\"2.5\"\n2,3\n",
                 {{series("flux, \"mJy\"", {1, 2}, {2.5, 3})}}},
        GoodCase{"empty and NA cells skip that point only, and are counted",
                 "t,a,b\n0,1,NA\n1,,2\n2,3,null\nNaN,4,5\n",
                 {{series("a", {0, 2}, {1, 3}), series("b", {1}, {2})}, ',', 5}},
        GoodCase{"a column with no value at all is no process",
                 "t,a,\n0,1,\n1,2,\n",
                 {{series("a", {0, 1}, {1, 2})}}},
        GoodCase{"ISO date-times with Z and offsets are days since the earliest",
                 "when,v\n2024-03-05T12:00:00Z,1\n2024-03-05 00:00:00+02:00,2\n2024-03-06,3\n"
                 "2024-03-05T06:00:00.5-0100,4\n",
                 {{series("v", {14.0 / 24, 0, 26.0 / 24, (9 * 3600 + 0.5) / 86400}, {1, 2, 3, 4})},
                  ',', 0, "2024-03-05 00:00:00+02:00"}},
        GoodCase{"quoted dates in a long table; the day after 28 February in a leap year",
                 "\"id\",\"date\",\"v\"\n\"b1\",\"2024-02-28\",\"3.5\"\n\"b1\",\"2024-03-01\",4\n"
                 "\"b2\",\"2024-02-29\",\"1\"\n",
                 {{series("b1", {0, 2}, {3.5, 4}), series("b2", {1}, {1})}, ',', 0, "2024-02-28"}},
        GoodCase{"dates are the time wherever their column stands, long and wide",
                 "band,mag,date\nV,12.5,2024-01-02\nV,12.25,2024-01-01\n",
                 {{series("V", {1, 0}, {12.5, 12.25})}, ',', 0, "2024-01-01"}},
        GoodCase{"dates after the values in a wide table",
                 "flux;err;date\n1,5;0,5;2024-01-01\n",
                 {{series("flux", {0}, {1.5}, {0.5})}, ';', 0, "2024-01-01", true}},
        GoodCase{"a date and a clock time separated by a space in a space-separated file",
                 "2023-12-31 18:00 1\n2024-01-01 06:00 2\n",
                 {{series("", {0, 0.5}, {1, 2})}, ' ', 0, "2023-12-31 18:00"}},
        GoodCase{"an error column gives each point its sigma and is no process",
                 "t,flux,ERR\n0,1,0.1\n1,2,0.2\n2,3,NA\n",
                 {{series("flux", {0, 1}, {1, 2}, {0.1, 0.2})}, ',', 1}},
        GoodCase{"byte order mark, CR LF and lone CR line ends, comments and blank lines",
                 "\xEF\xBB\xBF# exported\r\nt,x\r\n\r\n1,2\r3,4\r\n   \n5,6",
                 {{series("x", {1, 3, 5}, {2, 4, 6})}}},
        GoodCase{"chosen value and time columns",
                 "a,b,c\n1,2,3\n4,5,6\n",
                 {{series("a", {3, 6}, {1, 4})}},
                 {.time = ColumnChoice{.name = "C"}, .value = ColumnChoice{.number = 1}}},
        GoodCase{"a chosen group column of numbers and a chosen error column",
                 "id,t,v,u\n7,0,5,0.5\n8,0,6,0.25\n7,1,4,1\n",
                 {{series("7", {0, 1}, {5, 4}, {0.5, 1}), series("8", {0}, {6}, {0.25})}},
                 {.group = ColumnChoice{.name = "id"}, .error = ColumnChoice{.name = "u"}}},
        GoodCase{"kinds judged on the first rows, then streamed",
                 numberedRows(200),
                 {{[] {
                     // Builds the 200 points that numberedRows(200) writes, x = 10t. This is
                     // enough rows that most are read after the column kinds have been settled.
                     TableSeries x = series("x", {}, {});
                     for (int t = 0; t < 200; ++t) x.t.push_back(t), x.x.push_back(10 * t);
                     return x;
                 }()}}}));

// line counts from 1 and is 0 when the problem concerns the options rather than a row. Without a
// header, column is the column's 1-based number, as "1" for the first.
struct BadCase {
    const char* what;
    std::string text;
    TableProblemKind kind;
    std::uint64_t line = 0;
    std::string column{};
    TableOptions options{};
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.what; }

class BadTables : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadTables, AreRefusedWithWhereAndWhy) {
    const BadCase& c = GetParam();
    TableReader bytewise(c.options);
    for (const char byte : c.text) bytewise.feed(std::string_view(&byte, 1));
    // The byte-fed reader is finished only here, and both results face identical checks.
    for (const TableResult& result : {readTableText(c.text, c.options), bytewise.finish()}) {
        ASSERT_TRUE(std::holds_alternative<TableProblem>(result));
        const TableProblem& problem = std::get<TableProblem>(result);
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.line, c.line);
        EXPECT_EQ(problem.column, c.column);
    }
}

using enum TableProblemKind;

INSTANTIATE_TEST_SUITE_P(
    Problems, BadTables,
    ::testing::Values(BadCase{"nothing but comments and blank lines", "# t,x\n\n  \n", Empty},
                      BadCase{"a header only", "t,x\n", HeaderOnly, 1},
                      BadCase{"one column", "1\n2\n3\n", OneColumn, 1},
                      BadCase{"no column of numbers", "name,label\na,b\nc,d\n", NoNumberColumn},
                      BadCase{"a long table with one column of numbers", "g,t\na,1\nb,2\n", NoNumberColumn},
                      BadCase{"a ragged row", "t,x\n0,1\n1,2,3\n", RaggedRow, 3},
                      BadCase{"text in a column of numbers", "t,x\r\n0,1\r\n1,abc\r\n", TextInNumbers, 3, "x"},
                      BadCase{"text far below the rows that set the kinds", numberedRows(150) + "150,1O\n",
                              TextInNumbers, 152, "x"},
                      BadCase{"a number in a column of dates", "d,v\n2024-01-01,1\n5,2\n", TextInNumbers, 3, "d"},
                      BadCase{"an impossible date", "d,v\n2024-01-01,1\n2023-02-29,2\n", TextInNumbers, 3, "d"},
                      BadCase{"a decimal comma among commas", "t,x\n0,1\n1,\"2,5\"\n", TextInNumbers, 3, "x"},
                      BadCase{"inf as a value", "t,x\n0,1\n1,-inf\n", NotFinite, 3, "x"},
                      BadCase{"nan as a time", "0 1\nnan(1) 2\n", NotFinite, 2, "1"},
                      BadCase{"a number beyond a double", "t,x\n0,1e400\n", NumberTooLarge, 2, "x"},
                      BadCase{"a zero sigma", "t,x,sigma\n0,1,0.1\n1,1,0\n", BadSigma, 3, "sigma"},
                      BadCase{"a negative sigma", "t,x,dy\n0,1,-0.1\n", BadSigma, 2, "dy"},
                      BadCase{"an infinite sigma", "t,x,error\n0,1,inf\n", BadSigma, 2, "error"},
                      BadCase{"an unknown column name", "t,x\n0,1\n", UnknownColumn, 0, "flux",
                              {.value = ColumnChoice{.name = "flux"}}},
                      BadCase{"a column number past the last", "t,x\n0,1\n", UnknownColumn, 0, "3",
                              {.time = ColumnChoice{.number = 3}}},
                      BadCase{"a column name without a header", "0,1\n", UnknownColumn, 0, "t",
                              {.time = ColumnChoice{.name = "t"}}},
                      BadCase{"no row gives a point", "t,x\n0,NA\n,1\n", NoPoint}));

// The TempDir and everything under it is removed when the test ends. Only the cause is checked for
// the directory case.
TEST(TableFiles, AnUnreadablePathSaysWhy) {
    const testing::TempDir dir;
    const TableResult missing = readTable((dir.path() / "absent.csv").string());
    ASSERT_TRUE(std::holds_alternative<TableProblem>(missing));
    EXPECT_EQ(std::get<TableProblem>(missing).kind, CannotRead);
    EXPECT_EQ(std::get<TableProblem>(missing).cause, ReadCause::Missing);

    const TableResult directory = readTable(dir.path().string());
    ASSERT_TRUE(std::holds_alternative<TableProblem>(directory));
    EXPECT_EQ(std::get<TableProblem>(directory).cause, ReadCause::IsDirectory);
}

TEST(TableFiles, AnEndlessLineIsRefusedNotHeld) {
    TableReader reader;
    reader.feed("t,x\n0,1\n");
    const std::string block(1 << 20, '7');
    bool accepted = true;
    // The loop stops at the first refused feed or once more than kMaxLineBytes have gone in, so it
    // ends even if no feed is ever refused.
    for (std::size_t fed = 0; accepted && fed <= TableReader::kMaxLineBytes; fed += block.size())
        accepted = reader.feed(block);
    EXPECT_FALSE(accepted);
    const TableResult result = reader.finish();
    ASSERT_TRUE(std::holds_alternative<TableProblem>(result));
    EXPECT_EQ(std::get<TableProblem>(result).kind, LineTooLong);
    EXPECT_EQ(std::get<TableProblem>(result).line, 3u);
}

// The directory comes from a VELMORA_EXAMPLES_DIR definition supplied at build time. Each file
// must give the listed names and point counts in order and skip no point.
TEST(TableFiles, TheExamplesRead) {
    const std::filesystem::path examples = VELMORA_EXAMPLES_DIR;
    struct Example {
        const char* file;
        std::vector<std::string> names;
        std::vector<std::size_t> points;
        bool dated, weighted;
    };
    for (const Example& e : {Example{"wide_three_bands.csv", {"V", "R", "I"}, {40, 40, 40}, false, false},
                             Example{"long_stations_dates.csv", {"north", "south"}, {33, 36}, true, false},
                             Example{"semicolon_decimal_comma.csv", {"value"}, {30}, false, true}}) {
        SCOPED_TRACE(e.file);
        const TableResult result = readTable((examples / e.file).string());
        ASSERT_TRUE(std::holds_alternative<TableData>(result));
        const TableData& data = std::get<TableData>(result);
        ASSERT_EQ(data.series.size(), e.names.size());
        for (std::size_t s = 0; s < e.names.size(); ++s) {
            EXPECT_EQ(data.series[s].name, e.names[s]);
            EXPECT_EQ(data.series[s].x.size(), e.points[s]);
        }
        EXPECT_EQ(data.datedTime, e.dated);
        EXPECT_EQ(data.weighted, e.weighted);
        EXPECT_EQ(data.skippedPoints, 0);
    }
}

TEST(TableProblemText, NamesWhereAndWhyInOneLanguage) {
    std::vector<TableProblem> problems;
    // Walks every kind from CannotRead to LineTooLong by integer value. Every field is filled, so
    // each message has a line, column, cell counts and system error to draw on.
    for (int kind = static_cast<int>(CannotRead); kind <= static_cast<int>(LineTooLong); ++kind)
        problems.push_back({.kind = static_cast<TableProblemKind>(kind), .line = 1234, .column = "V2",
                            .cells = 3, .expectedCells = 2, .cause = ReadCause::System, .systemError = 5});
    for (const TableProblem& problem : problems) {
        const std::string russian = tableProblemText(problem, Language::Russian);
        const std::string english = tableProblemText(problem, Language::English);
        SCOPED_TRACE(english);
        // Each language's text must pass its own one-language check, so no text in the wrong
        // language slips into a message.
        EXPECT_TRUE(testing::isRussianText(russian)) << russian;
        EXPECT_TRUE(testing::isEnglishText(english));
        // "placed" marks the kinds that refer to a particular row or column. Problems about the
        // whole table, or an unreadable file, have none.
        const bool placed = problem.kind != Empty && problem.kind != HeaderOnly && problem.kind != OneColumn &&
                            problem.kind != NoNumberColumn && problem.kind != NoPoint && problem.kind != CannotRead;
        if (placed && problem.kind != UnknownColumn) {
            // UnknownColumn is left out because it comes from the options, not from a line.
            EXPECT_THAT(english, HasSubstr("1234"));
        }
        if (placed && problem.kind != RaggedRow && problem.kind != LineTooLong) {
            // RaggedRow and LineTooLong concern a whole line, so they name no column. The other
            // placed kinds must quote the column in guillemets.
            EXPECT_THAT(russian, HasSubstr("«V2»"));
        }
    }
    // The ragged-row text must report the row's own count of 3 cells.
    EXPECT_THAT(tableProblemText(problems[static_cast<int>(RaggedRow)], Language::English), HasSubstr("has 3 cells"));
}

}  // namespace
}  // namespace velmora
