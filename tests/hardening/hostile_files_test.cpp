// Files a user might point the reader at by mistake or malice. Every one ends in a defined state:
// the points it holds, or the error pattern with a reason, never a crash, a wait or a memory
// growth with the file's size.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "data/reader.h"
#include "data/loaded_points.h"
#include "data/temp_dir.h"
#include "report/load_text.h"

namespace velmora {
namespace {

using testing::Point;
using testing::Processes;
using testing::processesOf;
using testing::TempDir;
using namespace std::string_literals;

// Set on every state before reading, as in the extreme-data test.
constexpr double kBlockMark = 31415.9267578125;

// Writes the case's file(s) and returns the name to load. A setup may skip the case.
using Setup = std::function<std::string(const TempDir&)>;

// An empty reason means outcome.unreadable must be false, and the reason check below then passes
// for any text.
struct HostileCase {
    const char* name;
    Setup setup;
    DataSource source;
    Processes points;          // what a file load holds
    const char* reason = "";   // part of the reason line (English) when the file cannot be used
};

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    // Reserving once means the 1 MiB piece is built without repeated reallocation.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Byte order mark FF FE, then each character followed by a zero byte: "1 2" becomes FF FE 31 00 20
// 00 32 00.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

Setup file(std::string bytes) {
    // The bytes are moved into the setup, so the table keeps them until the case runs. Every plain
    // file is named x.txt.
    return [bytes = std::move(bytes)](const TempDir& dir) {
        dir.write("x.txt", bytes);
        return std::string("x.txt");
    };
}

// Written in pieces so that the test itself never holds the whole file.
Setup fiftyMegabyteLine() {
    return [](const TempDir& dir) {
        // 262,144 copies of the 4-byte "1 2 " make 1 MiB. Fifty writes make 13,107,200 pairs on
        // one line with no newline, of which the table expects 100 points of (1, 2).
        const std::string piece = repeated("1 2 ", 256 * 1024);  // 1 MiB
        std::ofstream out(dir.path() / "x.txt", std::ios::binary);
        for (int i = 0; i < 50; ++i) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return std::string("x.txt");
    };
}

// Bytes 0 to 255 once each. The file is readable, so the table expects the error pattern with
// outcome.unreadable false.
Setup allByteValues() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return file(bytes);
}

Setup namedPipe() {
    return [](const TempDir& dir) {
        // A failed mkfifo is reported, but the name is still returned. Opening a FIFO for reading
        // blocks until a writer appears, which is why the fixture sets an alarm.
        EXPECT_EQ(::mkfifo((dir.path() / "x.txt").c_str(), 0600), 0);
        return std::string("x.txt");
    };
}

// Listed while it exists, gone when it is loaded.
Setup removedAfterListing() {
    // The loaded name comes from a real directory listing of a file that existed, so only the
    // removal makes it fail.
    return [](const TempDir& dir) {
        const auto path = dir.write("x.txt", "1 2\n3 4\n");
        std::string listed;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            listed = entry.path().filename().string();
        }
        std::filesystem::remove(path);
        return listed;
    };
}

Setup madeUnreadable() {
    return [](const TempDir& dir) {
        const auto path = dir.write("x.txt", "1 2\n3 4\n");
        // perms::none clears every permission bit. Root reads the file anyway, hence the skip in
        // the test.
        std::filesystem::permissions(path, std::filesystem::perms::none);
        return std::string("x.txt");
    };
}

Setup symbolicLinkLoop() {
    return [](const TempDir& dir) {
        // Each link points at the other, so resolving either fails with too many symbolic links.
        std::filesystem::create_symlink("y.txt", dir.path() / "x.txt");
        std::filesystem::create_symlink("x.txt", dir.path() / "y.txt");
        return std::string("x.txt");
    };
}

// Reading a device would never end; it is refused before the first read.
Setup linkToEndlessDevice() {
    return [](const TempDir& dir) {
        std::filesystem::create_symlink("/dev/zero", dir.path() / "x.txt");
        return std::string("x.txt");
    };
}

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const Processes kOneTwoThreeFour = {{{1, 2}, {3, 4}}};

// Worked examples: 399 zeros before the 1 give 0, and 0.333… gives 1/3. The 399 nines after "-9."
// round to -10. The tokens "--5 ..5 -.-5 7.7.7" are read as -5, 0.5, -0.5 and 7.77.
const HostileCase kHostileCases[] = {
    {"BinaryBytesAndNuls", file("\0\x01\x02\xFF\xFE" "3\0" "4\0\x7F\n\0\x80\x81" "5\0" "6\0\n"s),
     DataSource::File, {{{3, 4}, {5, 6}}}},
    {"EveryByteValueOnce", allByteValues(), DataSource::Error, {}},
    {"Utf16WithItsByteOrderMark", file(utf16le("1 2\n3 4\n")), DataSource::File, kOneTwoThreeFour},
    {"Utf8ByteOrderMark", file("\xEF\xBB\xBF-1 2\r\n3 -4\r\n"), DataSource::File, {{{-1, 2}, {3, -4}}}},
    {"HundredThousandBlankLines",
     file(repeated("\n", 100000) + "1 2\n" + repeated("\r\n", 100000) + "3 4" + repeated("\r", 100000)),
     DataSource::File, {{{1, 2}}, {{3, 4}}}},
    {"FiftyMegabyteLine", fiftyMegabyteLine(), DataSource::File,
     {std::vector<Point>(100, Point{1, 2})}},
    {"FourHundredDigitWholeNumber", file("1 1" + std::string(399, '0') + "\n"), DataSource::Error, {},
     "too large for a double-precision value (line 1)"},
    {"FourHundredDigitFractions",
     file("0." + std::string(399, '0') + "1 " + std::string(399, '0') + "5\n0." + std::string(400, '3') +
          " -9." + std::string(399, '9') + "\n"),
     DataSource::File, {{{0, 5}, {1.0 / 3, -10}}}},
    {"StormsOfMinusAndPoint", file(repeated("-.-.--..-..- .-.-\n", 20000)), DataSource::Error, {}},
    {"MinusAndPointAroundDigits", file("--5 ..5 -.-5 7.7.7\n"), DataSource::File, {{{-5, 0.5}, {-0.5, 7.77}}}},
    {"NamedPipe", namedPipe(), DataSource::Error, {}, "named pipe"},
    {"RemovedBetweenListingAndLoading", removedAfterListing(), DataSource::Error, {}, "does not exist"},
    {"MadeUnreadable", madeUnreadable(), DataSource::Error, {}, "permission denied"},
    {"SymbolicLinkLoop", symbolicLinkLoop(), DataSource::Error, {}, "too many symbolic links"},
    {"LinkToAnEndlessDevice", linkToEndlessDevice(), DataSource::Error, {}, "device"},
};

// One process of 100 points whose values rise 1..50 and then fall 50..1. For example, i = 1 checks
// observation 1 = 1 and observation 51 = 50. Times are not checked.
void expectErrorPattern(const AnalysisState& s) {
    ASSERT_EQ(s.ProcessCount, 1);
    ASSERT_EQ(s.PointCount(1), 100);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(s.ObsValue(1, i), i);
        EXPECT_EQ(s.ObsValue(1, 50 + i), 51 - i);
    }
}

// ru_maxrss is the peak resident size, in kilobytes on Linux. Being a peak, a difference shows
// only growth above any earlier peak.
long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {
protected:
    // A load that waits (on a pipe, a device) ends the test process instead of stalling the suite.
    void SetUp() override { ::alarm(120); }
    // Cancels the pending alarm so that it cannot fire during a later test.
    void TearDown() override { ::alarm(0); }
};

TEST_P(HostileFile, EndsInADefinedState) {
    const HostileCase& c = GetParam();
    // A file with no permission bits is still readable by root, so this case could not fail as
    // intended.
    if (std::string(c.name) == "MadeUnreadable" && ::geteuid() == 0) {
        GTEST_SKIP() << "running as root: a file without permissions is still readable";
    }
    const TempDir dir;
    AnalysisState s;
    s.BlockMark = kBlockMark;
    s.DataDir = dir.path().string();
    // The setup runs only after DataDir is set, and its returned name is what MyRead opens.
    s.DataFile = c.setup(dir);
    Mt24RandomSource random(1);

    const long before = peakResidentKilobytes();
    const ReadOutcome outcome = MyRead(s, random);
    const long grownKilobytes = peakResidentKilobytes() - before;

    EXPECT_EQ(outcome.source, c.source);
    // A 16 MiB bound, far below the 50 MiB file, so holding that file whole would fail here.
    EXPECT_LT(grownKilobytes, 16 * 1024) << "the read held the file in memory";
    if (c.source == DataSource::File) {
        EXPECT_EQ(outcome.caption, "Velmora - " + dataPath(s));
        EXPECT_EQ(processesOf(s), c.points);
    } else {
        EXPECT_EQ(outcome.caption, "Velmora - Error");
        expectErrorPattern(s);
    }
    // Exactly the cases that name a reason must be flagged unreadable.
    EXPECT_EQ(outcome.unreadable, *c.reason != '\0');
    const std::string reason = reasonText(outcome.problem, Language::English);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // An error load shows its reason, a blank CRLF line and the description. A file load shows the
    // description only.
    EXPECT_EQ(loadText(outcome), c.source == DataSource::Error
                                     ? reasonText(outcome.problem) + "\r\n\r\n" + descriptionText()
                                     : descriptionText());

    // Text already in memory reads exactly as the same bytes in a file.
    std::error_code notRegular;
    // The error_code overload returns false instead of throwing for missing files and link loops.
    // is_regular_file follows links, so the /dev/zero link and the pipe are skipped. The 1 MiB
    // bound skips the 50 MiB file.
    if (std::filesystem::is_regular_file(dir.path() / s.DataFile, notRegular) &&
        std::filesystem::file_size(dir.path() / s.DataFile) < 1024 * 1024) {
        std::ifstream in(dir.path() / s.DataFile, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        AnalysisState fromMemory;
        fromMemory.BlockMark = kBlockMark;
        fromMemory.DataDir = s.DataDir;
        fromMemory.DataFile = s.DataFile;
        // The same bytes, given as text in memory, must produce the same caption, reason and
        // points as the file load.
        const ReadOutcome memoryOutcome = readObservationText(fromMemory, bytes);
        EXPECT_EQ(memoryOutcome.caption, outcome.caption);
        EXPECT_EQ(reasonText(memoryOutcome.problem), reasonText(outcome.problem));
        EXPECT_EQ(processesOf(fromMemory), processesOf(s));
    }
}

// Each case name becomes the test's suffix, so names must be plain identifiers.
INSTANTIATE_TEST_SUITE_P(Reader, HostileFile, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
