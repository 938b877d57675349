/*
 * Tests MyRead, which fills the AnalysisState from the file named by DataDir and DataFile, or with
 * a random demonstration set. It returns a ReadOutcome holding the caption, the source, counts of
 * what was cut and any problem. Each file case writes its text into a temporary directory and
 * loads it with a random source that fails the test if used. The cases fix how numbers are
 * scanned, how blocks split, and the 10-process, 100-point and 3000-entry limits. They also cover
 * the error pattern left when no point is found, the texts explaining a load, and the order and
 * precision of the demonstration draws.
 */
#include "data/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "data/loaded_points.h"
#include "data/temp_dir.h"
#include "report/load_text.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::Point;
using testing::Processes;
using testing::processesOf;

// Set on every loaded state; a number in the file equal to it ends a block.
constexpr double kBlockMark = 31415.9267578125;

// A random source that must not be used: files never draw.
class NoRandom : public RandomSource {
public:
    // A reseed or a draw fails the test but lets the load go on, so one run can report several
    // misuses.
    void reseedFromClock() override { ADD_FAILURE() << "a file load reseeded"; }
    float next() override {
        ADD_FAILURE() << "a file load drew a random number";
        return 0;
    }
};

// Holds the state and the outcome together, returned by value from one load.
struct Loaded {
    AnalysisState state;
    ReadOutcome outcome;
};

// Loads text as data.txt from a new directory into a new state with the block mark set, so no case
// sees another's data.
Loaded loadText(const std::string& text) {
    const testing::TempDir dir;
    dir.write("data.txt", text);
    Loaded loaded;
    loaded.state.BlockMark = kBlockMark;
    loaded.state.DataDir = dir.path().string();
    loaded.state.DataFile = "data.txt";
    NoRandom random;
    loaded.outcome = MyRead(loaded.state, random);
    return loaded;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Pairs "t v" for t = first..first+count-1 with value 10*t, one pair per line.
std::string pairLines(int first, int count) {
    std::string text;
    for (int t = first; t < first + count; ++t) text += std::to_string(t) + " " + std::to_string(10 * t) + "\n";
    return text;
}

struct ReaderCase {
    const char* what;
    std::string text;
    Processes expected;
};

// Lets gtest name a failing case by its description instead of dumping its bytes.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.what; }

class ReaderRules : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderRules, GivesThePoints) {
    const auto loaded = loadText(GetParam().text);
    EXPECT_EQ(loaded.outcome.source, DataSource::File);
    EXPECT_FALSE(loaded.outcome.unreadable);
    EXPECT_EQ(processesOf(loaded.state), GetParam().expected);
}

// A number is a run of digits with at most one point, and later points are skipped. A minus counts
// only before the number's first digit or point; once one has begun, it is skipped. Any other
// character separates. For example, "3-5 12--4" gives 35 and 124, and "1e5" gives 1 and 5. "Series
// 1" adds a 1, so 1, 0, 5, 1, 6 pair as (1, 0) and (5, 1), and the lone 6 drops. A line with no
// number, or a number equal to the block mark, ends a block.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderRules,
    ::testing::Values(
        // Numbers.
        ReaderCase{"worked example", "time value\r\n0 1.5\r\n1 2.5\r\n2;-3.5\r\n\r\n0 7 0.5\r\n8\r\n",
                   {{{0, 1.5}, {1, 2.5}, {2, -3.5}}, {{0, 7}, {0.5, 8}}}},
        ReaderCase{"minus after a separator", "1 -5\t-6,-7", {{{1, -5}, {-6, -7}}}},
        ReaderCase{"minus at line start", "-1 2\n-3 4", {{{-1, 2}, {-3, 4}}}},
        ReaderCase{"minus inside a number is skipped", "3-5 12--4", {{{35, 124}}}},
        ReaderCase{"second minus skipped", "--5 1", {{{-5, 1}}}},
        ReaderCase{"minus after a point is skipped", ".-5 1", {{{0.5, 1}}}},
        ReaderCase{"minus after a letter", "a-5+-6", {{{-5, -6}}}},
        ReaderCase{"exponent letters separate", "1e5 2E-3", {{{1, 5}, {2, -3}}}},
        ReaderCase{"comma separates", "1,5", {{{1, 5}}}},
        ReaderCase{"only the first point counts", "1.2.3 4..5", {{{1.23, 4.5}}}},
        ReaderCase{"point forms", "5. .5 -.5 0", {{{5, 0.5}, {-0.5, 0}}}},
        ReaderCase{"lone minus and point are not numbers", "- . -. 1 . 2 -", {{{1, 2}}}},
        ReaderCase{"digits inside words", "t2 x3y", {{{2, 3}}}},
        ReaderCase{"leading zeros", "007 -000.250", {{{7, -0.25}}}},
        ReaderCase{"bytes outside ASCII separate", "1\xC2\xA0" "2\xE2\x80\x83" "3 4", {{{1, 2}, {3, 4}}}},
        ReaderCase{"header with a digit adds it", "Series 1\n0 5\n1 6\n", {{{1, 0}, {5, 1}}}},
        // Blocks and pairs.
        ReaderCase{"pairs run across lines", "1\n2 3\n4", {{{1, 2}, {3, 4}}}},
        ReaderCase{"leading and trailing empty lines", "\n\n\n1 2\n3 4\n\n\n\n", {{{1, 2}, {3, 4}}}},
        ReaderCase{"one empty line splits", "1 2\n\n3 4", {{{1, 2}}, {{3, 4}}}},
        ReaderCase{"three empty lines split once", "1 2\n\n\n\n3 4", {{{1, 2}}, {{3, 4}}}},
        ReaderCase{"a line of words splits", "1 2\nnext\n3 4", {{{1, 2}}, {{3, 4}}}},
        ReaderCase{"odd block drops its lone time", "1 2 3\n\n4 5", {{{1, 2}}, {{4, 5}}}},
        ReaderCase{"single number block is dropped", "1\n\n4 5\n\n6\n\n7 8", {{{4, 5}}, {{7, 8}}}},
        ReaderCase{"last block drops its lone time", "1 2\n\n3 4 5", {{{1, 2}}, {{3, 4}}}},
        ReaderCase{"last block of one number is dropped", "1 2\n\n3", {{{1, 2}}}},
        ReaderCase{"a number equal to the block mark ends a block", "1 2 31415.9267578125 3 4",
                   {{{1, 2}}, {{3, 4}}}},
        // Line ends.
        ReaderCase{"CR LF is one line end", "1 2\r\n3 4\r\n", {{{1, 2}, {3, 4}}}},
        ReaderCase{"lone CR ends a line", "1 2\r\r3 4", {{{1, 2}}, {{3, 4}}}},
        ReaderCase{"lone LF ends a line", "1 2\r\n\n3 4", {{{1, 2}}, {{3, 4}}}},
        ReaderCase{"LF CR is two line ends", "1 2\n\r3 4", {{{1, 2}}, {{3, 4}}}},
        ReaderCase{"a line end separates numbers", "1\r2\n3\r\n4", {{{1, 2}, {3, 4}}}},
        ReaderCase{"minus after a line end", "1\r-2", {{{1, -2}}}},
        // Number range.
        ReaderCase{"below the smallest double becomes zero", "1 0." + std::string(400, '0') + "1",
                   {{{1, 0}}}},
        ReaderCase{"subnormal kept", "1 0." + std::string(323, '0') + "5", {{{1, 4.9406564584124654e-324}}}},
        ReaderCase{"largest double", "1 17976931348623157" + std::string(292, '0'),
                   {{{1, 1.7976931348623157e308}}}},
        ReaderCase{"long digit run rounds correctly", "1 9007199254740993." + std::string(900, '0') + "1",
                   {{{1, 9007199254740994.0}}}},
        ReaderCase{"halfway digit run rounds to even", "1 9007199254740993." + std::string(900, '0'),
                   {{{1, 9007199254740992.0}}}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes an underscore.
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Eleven blocks load as ten processes, with one counted as dropped. A 150-pair block keeps its
// first 100 points, ending at (100, 1000), and reports 50 dropped. Two blocks of 101 pairs drop
// one point each, 2 in all.
TEST(ReaderLimits, TenProcessesOfAHundredPoints) {
    const auto elevenBlocks = loadText(repeated("1 2\n3 4\n\n", 11));
    EXPECT_EQ(elevenBlocks.state.ProcessCount, 10);
    EXPECT_EQ(elevenBlocks.outcome.droppedProcesses, 1);
    EXPECT_EQ(elevenBlocks.outcome.droppedPoints, 0);
    EXPECT_EQ(loadText(repeated("1 2\n3 4\n\n", 10)).outcome.droppedProcesses, 0);

    const auto longBlock = loadText(pairLines(1, 150) + "\n" + pairLines(1, 2));
    ASSERT_EQ(longBlock.state.ProcessCount, 2);
    EXPECT_EQ(longBlock.state.PointCount(1), 100);
    EXPECT_EQ(longBlock.state.ObsTime(1, 100), 100);
    EXPECT_EQ(longBlock.state.ObsValue(1, 100), 1000);
    EXPECT_EQ(longBlock.state.PointCount(2), 2);
    EXPECT_EQ(longBlock.outcome.droppedPoints, 50);
    EXPECT_EQ(longBlock.outcome.droppedProcesses, 0);

    // Points cut from several processes add up.
    const auto twoLongBlocks = loadText(pairLines(1, 101) + "\n" + pairLines(1, 101));
    ASSERT_EQ(twoLongBlocks.state.ProcessCount, 2);
    EXPECT_EQ(twoLongBlocks.outcome.droppedPoints, 2);
}

// Whether the file has 10 or 11 blocks, the tenth process must be the tenth block's points, and
// only blocks past ten count as dropped.
TEST(ReaderLimits, TheTenthBlockIsTheTenthProcess) {
    // Blocks of distinct points: block b holds (b, 100 b) and (b + 0.5, 100 b + 1).
    const auto blocks = [](int count) {
        std::string text;
        for (int b = 1; b <= count; ++b) {
            text += std::to_string(b) + " " + std::to_string(100 * b) + "\n" + std::to_string(b) + ".5 " +
                    std::to_string(100 * b + 1) + "\n\n";
        }
        return text;
    };
    for (const int count : {10, 11}) {
        const auto loaded = loadText(blocks(count));
        SCOPED_TRACE(count);
        ASSERT_EQ(loaded.state.ProcessCount, 10);
        EXPECT_EQ(processesOf(loaded.state)[9], (std::vector<Point>{{10, 1000}, {10.5, 1001}}));
        EXPECT_EQ(loaded.outcome.droppedProcesses, count - 10);
    }
}

// The block end counts as an entry, so entries 2998 to 3000 are 2001, 20010 and 2002. The pair
// (2001, 20010) forms the second process, and 2002 is a lone time. The dropped count is the 1040
// numbers of the last two blocks plus the block end between them, less the 3 already taken.
TEST(ReaderLimits, OnlyTheFirst3000EntriesCount) {
    // 2996 numbers, a block end as entry 2997, then entries 2998..3000 of a long second block:
    // the rest of the file is read but ignored.
    const std::string text = pairLines(1, 1498) + "\n" + pairLines(2001, 500) + "\n" + pairLines(1, 20);
    const auto loaded = loadText(text);
    EXPECT_EQ(loaded.state.NumberCount, 3000);
    EXPECT_EQ(processesOf(loaded.state)[1], (std::vector<Point>{{2001, 20010}}));
    EXPECT_EQ(loaded.state.ProcessCount, 2);
    EXPECT_EQ(loaded.outcome.droppedNumbers, 2 * 520 + 1u - 3);
}

// After the second load only (5, 6) remains. The lone 7 gets no value, in particular not the 222
// the first load left at the next position.
TEST(ReaderLimits, NoPointTakesAValueFromAnEarlierLoad) {
    AnalysisState s;
    s.BlockMark = kBlockMark;
    const testing::TempDir dir;
    s.DataDir = dir.path().string();
    NoRandom random;
    dir.write("first.txt", "1 111 2 222");
    dir.write("second.txt", "5 6 7");
    s.DataFile = "first.txt";
    MyRead(s, random);
    s.DataFile = "second.txt";
    MyRead(s, random);
    EXPECT_EQ(processesOf(s), (Processes{{{5, 6}}}));
}

// The error pattern is one process of 100 points with times 1 to 50 twice. Values rise from 1 to
// 50 on the first pass and fall from 50 to 1 on the second.
void expectErrorPattern(const AnalysisState& s) {
    ASSERT_EQ(s.ProcessCount, 1);
    ASSERT_EQ(s.PointCount(1), 100);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(s.ObsTime(1, i), i);
        EXPECT_EQ(s.ObsValue(1, i), i);
        EXPECT_EQ(s.ObsTime(1, 50 + i), i);
        EXPECT_EQ(s.ObsValue(1, 50 + i), 51 - i);
    }
}

// Each of these texts opens but gives no pair: empty, only line ends, only words, a single number,
// only lone signs and points, or single-number blocks. Each sets source Error and NoPoint without
// unreadable. The reason, in either language, precedes the description.
TEST(ReaderErrorPattern, FilesWithoutAPoint) {
    for (const std::string text : {"", "\r\n\r\n", "time value\nno digits here\n", "5", "- . -.", "1\n\n2\n\n"}) {
        SCOPED_TRACE(text);
        const auto loaded = loadText(text);
        EXPECT_EQ(loaded.outcome.caption, "Velmora - Error");
        EXPECT_EQ(loaded.outcome.source, DataSource::Error);
        EXPECT_FALSE(loaded.outcome.unreadable);
        EXPECT_EQ(loaded.outcome.problem.kind, LoadProblemKind::NoPoint);
        EXPECT_EQ(reasonText(loaded.outcome.problem, Language::English),
                  "The file holds no data: no block of it gives a point (a time followed by a value).");
        EXPECT_EQ(reasonText(loaded.outcome.problem),
                  "В файле нет данных: ни один его блок не даёт точки (времени, за которым следует значение).");
        // The reason comes first, where a user sees it, then the description.
        EXPECT_EQ(loadText(loaded.outcome), reasonText(loaded.outcome.problem) + "\r\n\r\n" + descriptionText());
        expectErrorPattern(loaded.state);
    }
}

TEST(ReaderErrorPattern, UnusableFilesSayWhy) {
    const testing::TempDir dir;
    dir.write("huge.txt", "1 2\n\n3 1" + std::string(309, '0') + "\n");
    dir.write("negative-huge.txt", "1 -2" + std::string(400, '7'));
    std::filesystem::create_directory(dir.path() / "folder.txt");
    // Opening a FIFO for reading blocks until a writer appears, so the load must refuse it by its
    // type without reading it.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);

    struct Case {
        std::string name;
        std::string russian;  // the reason in the program's own language, the default
        std::string english;
    };
    const std::vector<Case> cases = {
        {"missing.txt", "Файл не удаётся прочитать: файл не существует.",
         "The file cannot be read: the file does not exist."},
        {"folder.txt", "Файл не удаётся прочитать: это каталог.", "The file cannot be read: it is a directory."},
        {"pipe.txt", "Файл не удаётся прочитать: это именованный канал, а не обычный файл.",
         "The file cannot be read: it is a named pipe, not a regular file."},
        {"huge.txt", "В файле число, слишком большое для двойной точности (строка 3).",
         "The file holds a number too large for a double-precision value (line 3)."},
        {"negative-huge.txt", "В файле число, слишком большое для двойной точности (строка 1).",
         "The file holds a number too large for a double-precision value (line 1)."},
    };
    for (const auto& [name, russian, english] : cases) {
        SCOPED_TRACE(name);
        AnalysisState s;
        s.BlockMark = kBlockMark;
        s.DataDir = dir.path().string();
        s.DataFile = name;
        NoRandom random;
        const ReadOutcome outcome = MyRead(s, random);
        EXPECT_EQ(outcome.caption, "Velmora - Error");
        EXPECT_EQ(outcome.source, DataSource::Error);
        EXPECT_TRUE(outcome.unreadable);
        EXPECT_EQ(reasonText(outcome.problem), russian);
        EXPECT_EQ(reasonText(outcome.problem, Language::English), english);
        EXPECT_EQ(loadText(outcome), russian + "\r\n\r\n" + descriptionText());
        EXPECT_EQ(loadText(outcome, Language::English),
                  english + "\r\n\r\n" + descriptionText(Language::English));
        expectErrorPattern(s);
    }
}

// dataPath joins DataDir and DataFile with a slash without collapsing doubles, so "/" and "x.txt"
// give "//x.txt".
TEST(ReaderText, CaptionNamesTheJoinedPath) {
    const auto loaded = loadText("1 2");
    EXPECT_THAT(loaded.outcome.caption, StartsWith("Velmora - /"));
    EXPECT_THAT(loaded.outcome.caption, HasSubstr("/data.txt"));
    EXPECT_EQ(loadText(loaded.outcome), descriptionText());

    AnalysisState root;
    root.DataDir = "/";
    root.DataFile = "x.txt";
    EXPECT_EQ(dataPath(root), "//x.txt");
}

TEST(ReaderText, DescriptionParagraphs) {
    const std::string text = descriptionText();
    EXPECT_THAT(text, StartsWith("Программа Velmora 2009 предназначена для подбора одночастотных "
                                 "приближающих функций вида F=M+A*sin(B*t+C) под данные наблюдений "
                                 "по одному или более процессам.\r\n\r\n"));
    // Three paragraphs, each closed by CR LF CR LF, and no other line end.
    std::size_t closings = 0;
    // Searching again from at + 4 skips the closing just found, so the count cannot include
    // overlapping matches.
    for (std::size_t at = text.find("\r\n\r\n"); at != std::string::npos; at = text.find("\r\n\r\n", at + 4))
        ++closings;
    EXPECT_EQ(closings, 3u);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

// Replays a fixed list of draws and counts reseeds.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<float> draws) : draws_(std::move(draws)) {}
    void reseedFromClock() override { ++reseeds; }
    // Hands out the draws front first; running out fails the test and returns 0.
    float next() override {
        if (draws_.empty()) {
            ADD_FAILURE() << "more draws than scripted";
            return 0;
        }
        const float r = draws_.front();
        draws_.pop_front();
        return r;
    }
    bool exhausted() const { return draws_.empty(); }
    int reseeds = 0;

private:
    std::deque<float> draws_;
};

// The draw 0.1 gives one process, and 0.0 gives the fewest points, five. The expected value
// repeats the arithmetic in its precisions. Each draw is scaled as a float: time is 0.37f * 20,
// and the angle B * time stays a float. Only the sine argument with C * 2 * 3.1415926535, and the
// sums, are done in double. Any change in where a float becomes a double therefore shows as an
// inequality.
TEST(DemonstrationSet, DrawsInOrderWithSinglePrecision) {
    // ProcessCount, B, then PointCount, M, A, C, and a time and a noise draw for each point.
    const float b = 0.3f, m = 0.55f, a = 0.7f, c = 0.2f, t = 0.37f, noise = 0.9f;
    std::deque<float> draws = {0.1f, b, 0.0f, m, a, c};
    for (int k = 0; k < 5; ++k) {
        draws.push_back(t);
        draws.push_back(noise);
    }
    ScriptedRandom random(draws);
    AnalysisState s;
    const ReadOutcome outcome = MyRead(s, random);

    EXPECT_TRUE(random.exhausted());
    // The clock reseed happens exactly once per demonstration load.
    EXPECT_EQ(random.reseeds, 1);
    EXPECT_EQ(outcome.caption, "Velmora - Random");
    EXPECT_EQ(outcome.source, DataSource::Random);
    EXPECT_EQ(loadText(outcome), descriptionText());
    ASSERT_EQ(s.ProcessCount, 1);
    ASSERT_EQ(s.PointCount(1), 5);
    const float time = t * 20.0f;
    const float angle = b * time;  // a product of two singles stays single
    const double expected = double(m * 10.0f) +
                            double(a * 10.0f) * std::sin(double(angle) + double(c * 2.0f) * 3.1415926535) +
                            double(a * 10.0f) * (double(noise) - 0.5);
    EXPECT_EQ(s.ObsTime(1, 5), double(time));
    EXPECT_EQ(s.ObsValue(1, 5), expected);
}

// For 200 seeds, the set must keep 1 to 3 processes of 5 to 24 points each, with times in [0, 20)
// that are exact floats.
TEST(DemonstrationSet, RangesWithFixedSeeds) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        Mt24RandomSource random(seed);
        AnalysisState s;
        MyRead(s, random);
        ASSERT_GE(s.ProcessCount, 1);
        ASSERT_LE(s.ProcessCount, 3);
        for (int p = 1; p <= s.ProcessCount; ++p) {
            ASSERT_GE(s.PointCount(p), 5);
            ASSERT_LE(s.PointCount(p), 24);
            for (int k = 1; k <= s.PointCount(p); ++k) {
                const double time = s.ObsTime(p, k);
                EXPECT_GE(time, 0);
                EXPECT_LT(time, 20);
                EXPECT_EQ(time, double(float(time)));
                // |value - M| <= A + A/2 with 0 <= M, A < 10.
                EXPECT_GT(s.ObsValue(p, k), -15);
                EXPECT_LT(s.ObsValue(p, k), 25);
            }
        }
    }
}

// Two sources with the same seed must give identical sets, point for point.
TEST(DemonstrationSet, SameSeedSameSet) {
    Mt24RandomSource first(7), second(7);
    AnalysisState a, b;
    MyRead(a, first);
    MyRead(b, second);
    EXPECT_EQ(processesOf(a), processesOf(b));
}

}  // namespace
}  // namespace velmora
