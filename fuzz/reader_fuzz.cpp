// Feeds arbitrary bytes to the observation reader as the content of a file and checks what a load
// always guarantees: 1-10 processes of 1-100 points with finite times and values, a caption naming
// the file or the error, the exact error pattern when that is what loaded, and a number list that
// does not depend on where the bytes are cut into chunks. The same bytes read whole (without the
// 10 x 100 and number cuts) give processes of at least one finite point each, whose beginnings are
// what the cut load kept, and exactly that when the cut load left nothing out.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/analysis_state.h"
#include "data/number_scanner.h"
#include "data/reader.h"
#include "report/load_text.h"

namespace {

using velmora::AnalysisState;

// A number from the file that equals it ends a block, so an integer keeps that reachable.
constexpr double kBlockMark = 777;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "reader guarantee broken: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// Leftovers a load must never show: any slot it does not write stays NaN.
void fillWithLeftovers(AnalysisState& s) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int p = 1; p <= velmora::kMaxProcesses; ++p) {
        s.PointCount(p) = -1;
        for (int k = 1; k <= velmora::kMaxPoints; ++k) {
            s.ObsTime(p, k) = nan;
            s.ObsValue(p, k) = nan;
        }
    }
    s.ProcessCount = -1;
}

bool isErrorPattern(const AnalysisState& s) {
    if (s.ProcessCount != 1 || s.PointCount(1) != 100) return false;
    for (int i = 1; i <= 50; ++i) {
        if (s.ObsTime(1, i) != i || s.ObsValue(1, i) != i) return false;
        if (s.ObsTime(1, 50 + i) != i || s.ObsValue(1, 50 + i) != 51 - i) return false;
    }
    return true;
}

void checkLoad(const AnalysisState& s, const velmora::ReadOutcome& outcome) {
    require(s.ProcessCount >= 1 && s.ProcessCount <= velmora::kMaxProcesses, "process count");
    for (int p = 1; p <= s.ProcessCount; ++p) {
        require(s.PointCount(p) >= 1 && s.PointCount(p) <= velmora::kMaxPoints, "point count");
        for (int k = 1; k <= s.PointCount(p); ++k) {
            require(std::isfinite(s.ObsTime(p, k)), "time not finite");
            require(std::isfinite(s.ObsValue(p, k)), "value not finite");
        }
    }
    require(s.NumberCount >= 0 && s.NumberCount <= velmora::kMaxNumbers, "number count");
    if (outcome.source == velmora::DataSource::File) {
        require(outcome.caption == "Velmora - " + velmora::dataPath(s), "file caption");
        require(!outcome.unreadable && !outcome.problem.any(), "file load with a reason");
    } else {
        require(outcome.source == velmora::DataSource::Error, "source is neither file nor error");
        require(outcome.caption == "Velmora - Error", "error caption");
        require(isErrorPattern(s), "error pattern");
    }
    require(outcome.source == velmora::DataSource::File || outcome.problem.any(), "error pattern without a reason");
    require(velmora::loadText(outcome).ends_with(velmora::descriptionText()), "description text");
}

struct Scan {
    bool ok = false;
    velmora::LoadProblem failure;
    int count = 0;
};

// The scanner fed in chunks of `size` bytes (the last one shorter).
Scan scanInChunks(AnalysisState& s, std::string_view bytes, std::size_t size) {
    velmora::NumberScanner scanner(s);
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size(); at += size) ok = scanner.feed(bytes.substr(at, size));
    if (ok) ok = scanner.finish();
    return {ok, scanner.failure(), s.NumberCount};
}

void checkChunking(std::string_view bytes) {
    if (bytes.empty()) return;
    // The first byte picks a chunk size for the second scan, so cuts fall everywhere in time.
    const std::size_t size = 1 + static_cast<unsigned char>(bytes[0]) % 13;
    static AnalysisState whole;
    static AnalysisState cut;
    whole.BlockMark = cut.BlockMark = kBlockMark;
    const Scan a = scanInChunks(whole, bytes, bytes.size());
    const Scan b = scanInChunks(cut, bytes, size);
    require(a.ok == b.ok && a.failure == b.failure, "chunking changes the scan's verdict");
    if (!a.ok) return;
    require(a.count == b.count, "chunking changes the number count");
    for (int i = 1; i <= a.count; ++i) {
        const double x = whole.NumberList(i);
        const double y = cut.NumberList(i);
        require(std::memcmp(&x, &y, sizeof x) == 0, "chunking changes a number");
    }
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void checkWholeLoad(std::string_view bytes, const AnalysisState& cut, const velmora::ReadOutcome& cutOutcome) {
    static AnalysisState s;
    s.DataDir = "/fuzz";
    s.DataFile = "x.txt";
    s.BlockMark = kBlockMark;
    velmora::LoadOptions options;
    options.whole = true;
    const velmora::ReadOutcome outcome = velmora::readObservationText(s, bytes, options);
    require(s.ProcessCount >= 1, "whole: no process");
    for (int p = 1; p <= s.ProcessCount; ++p) {
        require(s.PointCount(p) >= 1, "whole: a process without a point");
        require(s.ObsTime.rowSize(p) >= s.PointCount(p) && s.ObsValue.rowSize(p) >= s.PointCount(p), "whole: short row");
        for (int k = 1; k <= s.PointCount(p); ++k) {
            require(std::isfinite(s.ObsTime(p, k)) && std::isfinite(s.ObsValue(p, k)), "whole: number not finite");
        }
    }
    if (outcome.source == velmora::DataSource::Error) {
        require(isErrorPattern(s) && outcome.problem.any(), "whole: error pattern");
        if (!outcome.unreadable) require(cutOutcome.source == velmora::DataSource::Error, "whole: no point where the cut load has one");
        return;
    }
    if (cutOutcome.source == velmora::DataSource::Error) {
        // Past the cut there may be points the cut load never saw, but what the whole load reads
        // the cut load reads too.
        require(!cutOutcome.unreadable, "whole: reads what the cut load cannot");
        return;
    }
    const bool nothingLeftOut =
        cutOutcome.droppedProcesses == 0 && cutOutcome.droppedPoints == 0 && cutOutcome.droppedNumbers == 0;
    require(nothingLeftOut ? s.ProcessCount == cut.ProcessCount : s.ProcessCount >= cut.ProcessCount,
            "whole: process count");
    for (int p = 1; p <= cut.ProcessCount; ++p) {
        require(nothingLeftOut ? s.PointCount(p) == cut.PointCount(p) : s.PointCount(p) >= cut.PointCount(p),
                "whole: point count");
        for (int k = 1; k <= cut.PointCount(p); ++k) {
            require(sameBits(s.ObsTime(p, k), cut.ObsTime(p, k)) && sameBits(s.ObsValue(p, k), cut.ObsValue(p, k)),
                    "whole: a point differs from the cut load's");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static AnalysisState s;
    fillWithLeftovers(s);
    s.DataDir = "/fuzz";
    s.DataFile = "x.txt";
    s.BlockMark = kBlockMark;
    const velmora::ReadOutcome outcome = velmora::readObservationText(s, bytes);
    checkLoad(s, outcome);
    checkWholeLoad(bytes, s, outcome);
    checkChunking(bytes);
    return 0;
}
