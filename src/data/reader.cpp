#include "data/reader.h"

#include <cmath>
#include <cstdint>
#include <variant>

#include "core/turns.h"
#include "data/number_scanner.h"
#include "data/observation_file.h"
#include "data/whole_blocks.h"

namespace velmora {

namespace {

constexpr const char* kCaptionPrefix = "Velmora - ";
constexpr const char* kRandomCaption = "Velmora - Random";
constexpr const char* kErrorCaption = "Velmora - Error";

struct Scan {
    LoadProblem problem;         // why the file is unusable; none when it is fine
    std::uint64_t numbers = 0;   // numbers seen, also past the list's end
};

// Reads the whole file through the scanner; with whole, its numbers go straight into processes.
Scan scanFile(AnalysisState& s, const std::string& path, WholeBlocks* whole) {
    ObservationFile file(path);
    if (!file.isOpen()) return {file.problem()};
    NumberScanner scanner(s, whole);
    for (;;) {
        const std::string_view chunk = file.nextChunk();
        if (chunk.empty()) break;
        if (!scanner.feed(chunk)) return {scanner.failure()};
    }
    if (file.failed()) return {file.problem()};
    if (!scanner.finish()) return {scanner.failure()};
    return {{}, scanner.numbersSeen()};
}

Scan scanText(AnalysisState& s, std::string_view text, WholeBlocks* whole) {
    NumberScanner scanner(s, whole);
    if (!scanner.feed(text) || !scanner.finish()) return {scanner.failure()};
    return {{}, scanner.numbersSeen()};
}

// What the fixed tables left out of a file.
struct Cut {
    long long processes = 0;  // blocks with a point beyond the tenth process
    long long points = 0;     // points beyond the hundredth of a process
};

// Splits NumberList at the BlockMark entries into processes of (time, value) pairs, keeping at
// most kMaxProcesses processes and kMaxPoints points each.
Cut distributeIntoProcesses(AnalysisState& s) {
    Cut cut;
    s.ProcessCount = 1;
    s.PointCount(1) = 0;
    int n = 0;  // numbers in the current block
    for (int i = 1; i <= s.NumberCount; ++i) {
        const double number = s.NumberList(i);
        if (number == s.BlockMark) {
            if (n > 1) {
                if (s.ProcessCount <= kMaxProcesses) s.PointCount(s.ProcessCount) = n / 2;
                else ++cut.processes;
                ++s.ProcessCount;
            }
            if (s.ProcessCount <= kMaxProcesses) s.PointCount(s.ProcessCount) = 0;
            n = 0;
            continue;
        }
        ++n;
        const int k = (n + 1) / 2;
        if (s.ProcessCount > kMaxProcesses) continue;
        s.PointCount(s.ProcessCount) = k;
        if (k > kMaxPoints) continue;
        if (n % 2 == 1) {
            s.ObsTime(s.ProcessCount, k) = number;
        } else {
            s.ObsValue(s.ProcessCount, k) = number;
        }
    }
    // The last block drops a lone trailing time as a block end does, so that no point takes a
    // value left over from an earlier load.
    if (n % 2 == 1 && s.ProcessCount <= kMaxProcesses) s.PointCount(s.ProcessCount) = n / 2;
    if (n > 1 && s.ProcessCount > kMaxProcesses) ++cut.processes;

    if (s.ProcessCount > kMaxProcesses) s.ProcessCount = kMaxProcesses;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (s.PointCount(p) > kMaxPoints) {
            cut.points += s.PointCount(p) - kMaxPoints;
            s.PointCount(p) = kMaxPoints;
        }
    }
    // Removes the empty process a block end at the end of the file opens.
    if (s.PointCount(s.ProcessCount) < 1) --s.ProcessCount;
    return cut;
}

// One process of 100 points drawn as an X: values rising 1..50 and falling 50..1 over times 1..50.
void loadErrorPattern(AnalysisState& s) {
    s.clearTableExtras();
    s.ProcessCount = 1;
    s.PointCount(1) = 100;
    for (int i = 1; i <= 50; ++i) {
        s.ObsTime(1, i) = i;
        s.ObsValue(1, i) = i;
        s.ObsTime(1, 50 + i) = i;
        s.ObsValue(1, 50 + i) = 51 - i;
    }
}

// Single-precision quantities are rounded through float where they are computed; the phase and
// the values are double.
void buildDemonstrationSet(AnalysisState& s, RandomSource& random) {
    random.reseedFromClock();
    const auto draw = [&random] { return random.next(); };

    s.ProcessCount = static_cast<int>(draw() * 3.0f + 1.0f);
    const float frequency = draw();
    for (int p = 1; p <= s.ProcessCount; ++p) {
        s.PointCount(p) = static_cast<int>(draw() * 20.0f + 5.0f);
        const float level = draw() * 10.0f;
        const float amplitude = draw() * 10.0f;
        const double phase = static_cast<double>(draw() * 2.0f) * kHalfTurn;
        for (int k = 1; k <= s.PointCount(p); ++k) {
            const float time = draw() * 20.0f;
            s.ObsTime(p, k) = time;
            const float angle = frequency * time;
            const double noise = static_cast<double>(draw()) - 0.5;
            s.ObsValue(p, k) = static_cast<double>(level) +
                               static_cast<double>(amplitude) * std::sin(angle + phase) +
                               static_cast<double>(amplitude) * noise;
        }
    }
}

ReadOutcome fileOutcome(const AnalysisState& s) {
    ReadOutcome outcome;
    outcome.caption = kCaptionPrefix + dataPath(s);
    outcome.source = DataSource::File;
    return outcome;
}

// A load that gave no process ends in the error pattern, saying why.
void endInErrorPatternIfEmpty(AnalysisState& s, ReadOutcome& outcome) {
    if (!outcome.unreadable && s.ProcessCount > 0 && !outcome.problem.any()) return;
    outcome.caption = kErrorCaption;
    outcome.source = DataSource::Error;
    if (!outcome.problem.any()) outcome.problem.kind = LoadProblemKind::NoPoint;
    loadErrorPattern(s);
}

// The end of a file load, once the scan has filled NumberList or said why the file is unusable.
ReadOutcome loadScanned(AnalysisState& s, Scan scan) {
    ReadOutcome outcome = fileOutcome(s);
    outcome.problem = scan.problem;
    outcome.unreadable = outcome.problem.any();
    if (outcome.unreadable) {
        s.NumberCount = 0;
    } else {
        const Cut cut = distributeIntoProcesses(s);
        outcome.droppedProcesses = cut.processes;
        outcome.droppedPoints = cut.points;
        if (scan.numbers > static_cast<std::uint64_t>(kMaxNumbers)) outcome.droppedNumbers = scan.numbers - kMaxNumbers;
    }
    endInErrorPatternIfEmpty(s, outcome);
    return outcome;
}

// The end of a whole load, once the scan has put the numbers into processes.
ReadOutcome loadWhole(AnalysisState& s, Scan scan, WholeBlocks& whole) {
    ReadOutcome outcome = fileOutcome(s);
    outcome.problem = scan.problem;
    outcome.unreadable = outcome.problem.any();
    whole.finish();
    endInErrorPatternIfEmpty(s, outcome);
    return outcome;
}

// A table that has no data to give ends in the error pattern as an empty block file does; one
// that cannot be read, or holds what no double can, as an unreadable block file does.
bool tableUnreadable(TableProblemKind kind) {
    return kind == TableProblemKind::CannotRead || kind == TableProblemKind::NumberTooLarge ||
           kind == TableProblemKind::LineTooLong;
}

LoadProblem loadProblemOf(const TableProblem& problem) {
    if (problem.kind == TableProblemKind::CannotRead) {
        return {.kind = LoadProblemKind::CannotRead, .cause = problem.cause, .systemError = problem.systemError};
    }
    return {.kind = LoadProblemKind::Table, .table = problem};
}

// The table's series become the processes, their vectors taken over without a copy.
void installTable(AnalysisState& s, TableData& data) {
    const int count = static_cast<int>(data.series.size());
    s.Weighted = data.weighted;
    s.sizeForProcesses(count);
    s.ProcessCount = count;
    for (int p = 1; p <= count; ++p) {
        TableSeries& series = data.series[static_cast<std::size_t>(p - 1)];
        s.PointCount(p) = static_cast<int>(series.t.size());
        s.ProcessName(p) = std::move(series.name);
        s.ObsTime.adoptRow(p, std::move(series.t));
        s.ObsValue.adoptRow(p, std::move(series.x));
        if (s.Weighted) s.ObsSigma.adoptRow(p, std::move(series.sigma));
    }
    const auto points = [&s](int p) { return s.PointCount(p); };
    s.ObsTime.shrinkTo(count, points);
    s.ObsValue.shrinkTo(count, points);
    s.ObsSigma.shrinkTo(s.Weighted ? count : 0, points);
    s.TimeOrigin = std::move(data.timeOrigin);
    s.TimeUnit = std::move(data.timeUnit);
}

ReadOutcome loadTable(AnalysisState& s, TableResult result) {
    ReadOutcome outcome = fileOutcome(s);
    s.NumberCount = 0;
    if (auto* problem = std::get_if<TableProblem>(&result)) {
        outcome.problem = loadProblemOf(*problem);
        outcome.unreadable = tableUnreadable(problem->kind);
    } else {
        TableData& data = std::get<TableData>(result);
        outcome.skippedPoints = data.skippedPoints;
        installTable(s, data);
    }
    endInErrorPatternIfEmpty(s, outcome);
    return outcome;
}

bool endsWithIgnoringCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[text.size() - suffix.size() + i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != suffix[i]) return false;
    }
    return true;
}

// One load of the chosen file or of text with its content (text absent: the file).
ReadOutcome loadFile(AnalysisState& s, const LoadOptions& options, const std::string_view* text) {
    s.clearTableExtras();
    if (readsAsTable(s.DataFile, options)) {
        return loadTable(s, text != nullptr ? readTableText(*text, options.table) : readTable(dataPath(s), options.table));
    }
    if (options.whole) {
        WholeBlocks whole(s);
        Scan scan = text != nullptr ? scanText(s, *text, &whole) : scanFile(s, dataPath(s), &whole);
        return loadWhole(s, scan, whole);
    }
    return loadScanned(s, text != nullptr ? scanText(s, *text, nullptr) : scanFile(s, dataPath(s), nullptr));
}

}  // namespace

std::string dataPath(const AnalysisState& s) { return s.DataDir + "/" + s.DataFile; }

bool readsAsTable(const std::string& fileName, const LoadOptions& options) {
    switch (options.format) {
        case FileFormat::Table: return true;
        case FileFormat::Blocks: return false;
        case FileFormat::Auto: break;
    }
    return endsWithIgnoringCase(fileName, ".csv") || endsWithIgnoringCase(fileName, ".tsv");
}

ReadOutcome MyRead(AnalysisState& s, RandomSource& random, const LoadOptions& options) {
    ReadOutcome outcome;
    if (s.DataFile.empty()) {
        outcome.caption = kRandomCaption;
        outcome.source = DataSource::Random;
        s.clearTableExtras();
        buildDemonstrationSet(s, random);
        return outcome;
    }
    return loadFile(s, options, nullptr);
}

ReadOutcome readObservationText(AnalysisState& s, std::string_view text, const LoadOptions& options) {
    return loadFile(s, options, &text);
}

}  // namespace velmora
