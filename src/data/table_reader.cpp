/*
 * Turns delimited text, fed in chunks of any size, into numbered series of points. feed cuts the
 * chunks into lines at LF, CR or CRLF, even when a break or a line spans two chunks. It holds the
 * first kSampleRows lines that are neither blank nor '#' comments until setUp has chosen the
 * separator, decimal commas, the header and the layout: wide gives one series per column of
 * numbers, long gives one series per distinct text in a group column. After that, takeRow turns
 * every row into points, the sampled rows first. The first problem recorded stops all further
 * reading, and finish returns either that problem or the collected TableData.
 */
#include "data/table_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "data/observation_file.h"

namespace velmora {

namespace {

// ---- cells -----------------------------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs; line breaks never reach a cell, because feed has already cut lines
// at them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds only ASCII letters, so any other byte has to match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A NaN cell counts as missing, not as a non-finite number, so it only skips its point instead of
// failing the read.
bool isMissing(std::string_view cell) {
    return cell.empty() || equalsIgnoringCase(cell, "NA") || equalsIgnoringCase(cell, "NaN") ||
           equalsIgnoringCase(cell, "null");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns false instead of reading past the end, so callers can probe positions without checking
// the length first.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

// Expects digitsAt to have confirmed these characters are digits.
int numberAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Checks only the shape yyyy-mm-dd, so "2023-13-45" passes here; readIsoMoment checks the ranges.
bool isPlainDate(std::string_view cell) {
    return cell.size() == 10 && digitsAt(cell, 0, 4) && cell[4] == '-' && digitsAt(cell, 5, 2) && cell[7] == '-' &&
           digitsAt(cell, 8, 2);
}

// Two digits and a colon, as in "12:30", mark the clock half of a space-separated date and time.
bool startsLikeClock(std::string_view cell) { return digitsAt(cell, 0, 2) && cell.size() > 2 && cell[2] == ':'; }

// Splits one line into cells, trimmed and unquoted. Separator ' ' means runs of spaces and tabs;
// there a date followed by a clock time is one cell. Quoted cells whose text changes on unquoting
// are built in scratch, which is reserved up front so that the views stay valid.
void splitCells(std::string_view line, char separator, std::vector<std::string_view>& cells, std::string& scratch) {
    // Clearing scratch throws away the text of the previous line's quoted cells, so views from an
    // earlier call are no longer valid.
    cells.clear();
    scratch.clear();
    scratch.reserve(line.size());
    const bool spaces = separator == ' ';
    const auto separates = [&](char c) { return spaces ? isBlank(c) : c == separator; };
    std::size_t at = 0;
    if (spaces) {
        while (at < line.size() && isBlank(line[at])) ++at;
        // In space mode an all-blank line gives no cells at all; with a real separator an empty
        // line still gives one empty cell.
        if (at == line.size()) return;
    }
    bool previousPlainDate = false;
    for (;;) {
        while (at < line.size() && isBlank(line[at]) && !separates(line[at])) ++at;
        std::string_view cell;
        bool quoted = false;
        if (at < line.size() && line[at] == '"') {
            quoted = true;
            const std::size_t start = scratch.size();
            ++at;
            for (; at < line.size(); ++at) {
                if (line[at] != '"') {
                    scratch += line[at];
                } else if (at + 1 < line.size() && line[at + 1] == '"') {
                    scratch += '"';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
            // Anything between the closing quote and the separator belongs to the cell too.
            while (at < line.size() && !separates(line[at])) scratch += line[at++];
            // The cell is a view into scratch, not into line, which is why no reallocation of
            // scratch may happen during the split.
            cell = trimmed(std::string_view(scratch).substr(start));
        } else {
            const std::size_t start = at;
            while (at < line.size() && !separates(line[at])) ++at;
            cell = trimmed(line.substr(start, at - start));
        }
        // Both halves are unquoted and so lie in line itself, which lets the date's view grow over
        // the blanks to the end of the clock. For example, "2024-01-05 12:30:00 3.1" becomes two
        // cells.
        if (spaces && !quoted && previousPlainDate && startsLikeClock(cell)) {
            const char* begin = cells.back().data();
            cells.back() = std::string_view(begin, static_cast<std::size_t>(cell.data() + cell.size() - begin));
            // Resetting the flag keeps a second clock-like cell from also being merged into the
            // date.
            previousPlainDate = false;
        } else {
            cells.push_back(cell);
            previousPlainDate = !quoted && isPlainDate(cell);
        }
        // Skipping trailing blanks before the end test means that in space mode trailing
        // whitespace never makes an empty last cell.
        if (spaces)
            while (at < line.size() && isBlank(line[at])) ++at;
        if (at >= line.size()) return;
        if (!spaces) ++at;  // past the separator; a separator at the end leaves an empty last cell
    }
}

// ---- numbers ---------------------------------------------------------------------------------

enum class NumberRead { Number, Missing, Text, NotFinite, TooLarge };

// Whether a number out of a double's range is too large (else it is too small, a zero).
bool beyondLargest(std::string_view text) {
    // The exponent is read only after from_chars has matched the whole cell, so it holds nothing
    // but digits after an optional sign.
    std::size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
    // For "1e400", magnitude is 1 and the exponent is 400, giving 401 > 0, so the number is too
    // large. For "0.0001e-400", the zeros after the point bring magnitude to -3 and the sum is
    // -403, so the number is too small.
    long long magnitude = 0;  // the power of ten of the first significant digit, plus one
    bool significant = false;
    bool afterPoint = false;
    for (; at < text.size() && (isDigit(text[at]) || text[at] == '.'); ++at) {
        if (text[at] == '.') {
            afterPoint = true;
        } else if (!significant && text[at] == '0') {
            if (afterPoint) --magnitude;
        } else {
            significant = true;
            if (!afterPoint) ++magnitude;
        }
    }
    long long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool negative = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        // Capping the exponent keeps a very long exponent from overflowing long long; a cap this
        // large still decides the sign of the sum correctly.
        for (; at < text.size(); ++at) exponent = std::min(exponent * 10 + (text[at] - '0'), 1'000'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// Reports Number, Missing, Text, NotFinite or TooLarge, and never fails on its own: callers decide
// what each outcome means. usedComma is only ever set, never cleared.
NumberRead readNumber(std::string_view cell, bool decimalComma, double& value, bool& usedComma) {
    if (isMissing(cell)) return NumberRead::Missing;
    // from_chars accepts no leading '+', so a single plus is dropped; "+-1" and "++1" keep theirs
    // and are then read as text.
    if (cell.size() > 1 && cell[0] == '+' && cell[1] != '-' && cell[1] != '+') cell.remove_prefix(1);
    std::array<char, 128> copy{};
    // "1,5" becomes 1.5. A second comma, any dot ("1.000,5") or a cell longer than the buffer
    // makes the cell text. Without decimal commas, a comma stops from_chars early and the cell is
    // text too.
    if (decimalComma && cell.find(',') != std::string_view::npos) {
        const bool oneComma = std::count(cell.begin(), cell.end(), ',') == 1;
        if (!oneComma || cell.find('.') != std::string_view::npos || cell.size() > copy.size())
            return NumberRead::Text;
        std::replace_copy(cell.begin(), cell.end(), copy.begin(), ',', '.');
        cell = std::string_view(copy.data(), cell.size());
        usedComma = true;
    }
    const char* end = cell.data() + cell.size();
    const auto [stop, error] = std::from_chars(cell.data(), end, value, std::chars_format::general);
    // A number followed by anything else, such as "3 kg", is text.
    if (error == std::errc::invalid_argument || stop != end) return NumberRead::Text;
    if (error == std::errc::result_out_of_range) {
        if (beyondLargest(cell)) return NumberRead::TooLarge;
        // A number too small for a double is kept as a zero with its sign, not reported as a
        // problem.
        value = cell[0] == '-' ? -0.0 : 0.0;
        return NumberRead::Number;
    }
    // Catches infinities that from_chars parses from their spelled-out forms.
    if (!std::isfinite(value)) return NumberRead::NotFinite;
    return NumberRead::Number;
}

// ---- dates -----------------------------------------------------------------------------------

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (exact, any year).
constexpr long long daysFromCivil(long long year, int month, int day) {
    // The year is counted from March, so that the leap day falls at its very end.
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // Day of the year counted from March 1: March gives 0, and January gives (153*10+2)/5 = 306.
    const long long dayOfYear = (153LL * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The constant shifts the count so that 1970-01-01 is day 0, as the first static_assert
    // checks.
    return era * 146097 + dayOfEra - 719468;
}
static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);

// month must lie in 1..12, because it indexes kDays; readIsoMoment checks this before calling.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// A moment as whole seconds since 1970-01-01T00:00:00Z and a fraction of a second.
struct Moment {
    // Whole seconds are kept apart from the fraction, so large counts of seconds stay exact.
    long long seconds = 0;
    double fraction = 0;
};

// An ISO 8601 calendar date, optionally with a time (after T or a space) of hh:mm, hh:mm:ss or
// hh:mm:ss.fff, optionally followed by Z or an offset +hh, +hhmm or +hh:mm. Without an offset the
// time is taken as it is.
std::optional<Moment> readIsoMoment(std::string_view cell) {
    // The year has exactly four digits, so only the years 0000 to 9999 can be read.
    if (cell.size() < 10 || !isPlainDate(cell.substr(0, 10))) return std::nullopt;
    const int year = numberAt(cell, 0, 4), month = numberAt(cell, 5, 2), day = numberAt(cell, 8, 2);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    // The moment starts at midnight of the date; a cell holding only a date stops right after
    // this.
    Moment moment{.seconds = daysFromCivil(year, month, day) * 86400};
    std::size_t at = 10;
    if (at == cell.size()) return moment;
    // A date followed by anything other than T or a space, such as "2024-01-05x", is not a moment.
    if (cell[at] != 'T' && cell[at] != ' ') return std::nullopt;
    ++at;
    // Requires at least hh:mm; a bare hour such as "2024-01-05T12" is rejected.
    if (!digitsAt(cell, at, 2) || at + 2 >= cell.size() || cell[at + 2] != ':' || !digitsAt(cell, at + 3, 2))
        return std::nullopt;
    const int hour = numberAt(cell, at, 2), minute = numberAt(cell, at + 3, 2);
    at += 5;
    int second = 0;
    if (at < cell.size() && cell[at] == ':') {
        if (!digitsAt(cell, at + 1, 2)) return std::nullopt;
        second = numberAt(cell, at + 1, 2);
        at += 3;
        if (at < cell.size() && cell[at] == '.') {
            const std::size_t start = at;
            ++at;
            while (at < cell.size() && isDigit(cell[at])) ++at;
            // A dot must be followed by at least one digit.
            if (at == start + 1) return std::nullopt;
            // Parsing from the dot gives the fraction directly: ".250" becomes 0.25.
            std::from_chars(cell.data() + start, cell.data() + at, moment.fraction);
        }
    }
    // A second of 60 is accepted and simply adds sixty seconds.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    moment.seconds += hour * 3600LL + minute * 60LL + second;
    if (at == cell.size()) return moment;
    // Z has to be the last character.
    if (cell[at] == 'Z') return at + 1 == cell.size() ? std::optional(moment) : std::nullopt;
    if (cell[at] != '+' && cell[at] != '-') return std::nullopt;
    const int sign = cell[at] == '-' ? -1 : 1;
    ++at;
    if (!digitsAt(cell, at, 2)) return std::nullopt;
    const int offsetHours = numberAt(cell, at, 2);
    at += 2;
    int offsetMinutes = 0;
    // This accepts +hh, +hhmm and +hh:mm, but rejects "+05:" with nothing after the colon and
    // rejects any trailing text.
    if (at < cell.size() && cell[at] == ':') ++at;
    if (at < cell.size()) {
        if (!digitsAt(cell, at, 2) || at + 2 != cell.size()) return std::nullopt;
        offsetMinutes = numberAt(cell, at, 2);
    } else if (cell[at - 1] == ':') {
        return std::nullopt;
    }
    if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
    // Subtracting the offset converts to UTC: 12:00+02:00 becomes 10:00.
    moment.seconds -= sign * (offsetHours * 3600LL + offsetMinutes * 60LL);
    return moment;
}

// ---- columns ---------------------------------------------------------------------------------

enum class CellKind { Unknown, Missing, Number, Date, Text };

// NotFinite and TooLarge still count as numbers, so such a column is chosen as numeric and the bad
// cell is reported later, when the row is read.
CellKind kindOf(std::string_view cell, bool decimalComma) {
    if (isMissing(cell)) return CellKind::Missing;
    double value = 0;
    bool usedComma = false;
    switch (readNumber(cell, decimalComma, value, usedComma)) {
        case NumberRead::Number:
        case NumberRead::NotFinite:
        case NumberRead::TooLarge: return CellKind::Number;
        case NumberRead::Missing:
        case NumberRead::Text: break;
    }
    return readIsoMoment(cell) ? CellKind::Date : CellKind::Text;
}

// Recognises the header names err, error, sigma and dy in any case.
bool namesAnError(std::string_view name) {
    for (const std::string_view known : {"err", "error", "sigma", "dy"})
        if (equalsIgnoringCase(name, known)) return true;
    return false;
}

// Tab, semicolon, then comma: the first that splits every sample line into the same number (at
// least two) of cells; failing that, the first that splits the first line; else runs of spaces.
char detectSeparator(const std::vector<std::pair<std::uint64_t, std::string>>& lines) {
    // For example, "t;x" over "1;2,5" splits into two cells on every line at ';', which then also
    // turns decimal commas on. Lines are never empty here, so each split gives at least one cell
    // and count is set by the first line.
    std::vector<std::string_view> cells;
    std::string scratch;
    constexpr std::array kCandidates{'\t', ';', ','};
    for (const char candidate : kCandidates) {
        std::size_t count = 0;
        bool consistent = true;
        for (const auto& [number, text] : lines) {
            splitCells(text, candidate, cells, scratch);
            if (count == 0) count = cells.size();
            consistent = consistent && cells.size() == count;
        }
        if (consistent && count >= 2) return candidate;
    }
    for (const char candidate : kCandidates) {
        // lines must not be empty; setUp returns before calling when the sample is empty.
        splitCells(lines.front().second, candidate, cells, scratch);
        if (cells.size() >= 2) return candidate;
    }
    return ' ';
}

}  // namespace

// ---- the reader ------------------------------------------------------------------------------

class TableReader::Impl {
public:
    explicit Impl(TableOptions options) : options_(std::move(options)) {}

    // Returns false once a problem has been recorded; finish then reports that problem.
    bool feed(std::string_view chunk);
    TableResult finish();

private:
    enum class Layout { Wide, Long };

    void takeLine(std::string_view line);
    void setUp();
    bool resolveLayout(const std::vector<std::vector<std::string>>& rows);
    std::optional<std::size_t> resolve(const std::optional<ColumnChoice>& choice);
    void takeRow(std::string_view line, std::uint64_t lineNumber);
    void fail(TableProblemKind kind, std::uint64_t line = 0, std::string column = {});
    std::string columnName(std::size_t column) const;
    std::size_t seriesOfGroup(std::string_view group);

    // Reads the time cell; false on a problem. present is false for a missing cell.
    bool readTime(std::string_view cell, std::uint64_t line, double& time, bool& present);
    // Reads a number cell of column; false on a problem.
    bool readValue(std::string_view cell, std::size_t column, std::uint64_t line, double& value, bool& present);
    bool readSigma(std::string_view cell, std::uint64_t line, double& sigma, bool& present);

    TableOptions options_;
    std::optional<TableProblem> problem_;

    // The unfinished tail of the last chunk, which is completed by the next chunk or flushed by
    // finish.
    std::string pending_;
    // The previous chunk ended with CR, so a LF at the start of the next chunk belongs to the same
    // line break.
    bool afterCarriageReturn_ = false;
    // Counts every physical line, blank and comment lines included, so that problems name the line
    // as it appears in the file.
    std::uint64_t lineNumber_ = 0;

    // Stays true until setUp has run; rows are then read as they arrive.
    bool sampling_ = true;
    // Sampled lines with their line numbers, replayed through takeRow once the layout is known.
    std::vector<std::pair<std::uint64_t, std::string>> sample_;

    char separator_ = ',';
    // Decimal commas are read only when the separator is a semicolon or a tab.
    bool decimalComma_ = false;  // decimal commas are read
    bool usedComma_ = false;     // and one was seen
    bool hasHeader_ = false;
    std::vector<std::string> names_;
    std::size_t columnCount_ = 0;
    long long dataRows_ = 0;

    Layout layout_ = Layout::Wide;
    std::size_t timeColumn_ = 0;
    bool datedTime_ = false;
    std::optional<std::size_t> errorColumn_;
    // The column whose text names a row's series, used in the long layout only.
    std::size_t groupColumn_ = 0;
    std::size_t valueColumn_ = 0;                // long layout
    std::vector<std::size_t> processColumns_;    // wide layout, one series each

    std::vector<TableSeries> series_;
    // Points skipped for each series; parallel to series_.
    std::vector<long long> skippedOfSeries_;
    // Long-layout rows whose group cell is missing, so they belong to no series.
    long long skippedWithoutSeries_ = 0;
    std::unordered_map<std::string, std::size_t> groups_;
    // The last group seen and its series index; consecutive rows of one group skip the hash
    // lookup.
    std::string lastGroup_;
    std::size_t lastGroupSeries_ = 0;
    bool hasLastGroup_ = false;

    // Dated times are kept as seconds after the first one read, so that whole seconds stay exact.
    bool haveReference_ = false;
    long long referenceSeconds_ = 0;
    // Earliest dated time, in seconds after the reference point; finish measures every time from
    // it.
    double earliest_ = std::numeric_limits<double>::infinity();
    // Text of the cell holding the earliest time, reported as the time origin.
    std::string earliestText_;

    // Reused between rows; the views point into the current line or into scratch_ and stay valid
    // only until the next split.
    std::vector<std::string_view> cells_;
    std::string scratch_;
};

// Only the first problem is kept; later calls change nothing.
void TableReader::Impl::fail(TableProblemKind kind, std::uint64_t line, std::string column) {
    if (problem_) return;
    problem_ = TableProblem{.kind = kind, .line = line, .column = std::move(column)};
}

// Falls back to the one-based number, such as "3", when there is no header or the header cell is
// empty.
std::string TableReader::Impl::columnName(std::size_t column) const {
    if (hasHeader_ && column < names_.size() && !names_[column].empty()) return names_[column];
    return std::to_string(column + 1);
}

bool TableReader::Impl::feed(std::string_view chunk) {
    // Once a problem is recorded, further chunks are ignored.
    if (problem_) return false;
    std::size_t at = 0;
    if (afterCarriageReturn_ && !chunk.empty()) {
        if (chunk[0] == '\n') at = 1;
        afterCarriageReturn_ = false;
    }
    while (at < chunk.size()) {
        std::size_t end = at;
        while (end < chunk.size() && chunk[end] != '\n' && chunk[end] != '\r') ++end;
        // No line break in the rest of the chunk, so the tail waits in pending_. The length check
        // also covers lines that are split over many chunks.
        if (end == chunk.size()) {
            if (pending_.size() + (chunk.size() - at) > kMaxLineBytes) {
                fail(TableProblemKind::LineTooLong, lineNumber_ + 1);
                return false;
            }
            pending_.append(chunk.substr(at));
            break;
        }
        // A line that lies whole within this chunk is read in place without copying.
        if (pending_.empty()) {
            takeLine(chunk.substr(at, end - at));
        } else {
            if (pending_.size() + (end - at) > kMaxLineBytes) {
                fail(TableProblemKind::LineTooLong, lineNumber_ + 1);
                return false;
            }
            pending_.append(chunk.substr(at, end - at));
            takeLine(pending_);
            pending_.clear();
        }
        at = end + 1;
        // CR followed by LF counts as one break. A CR at the very end of a chunk leaves it to the
        // next chunk to swallow a leading LF.
        if (chunk[end] == '\r') {
            if (at < chunk.size()) {
                if (chunk[at] == '\n') ++at;
            } else {
                afterCarriageReturn_ = true;
            }
        }
        if (problem_) return false;
    }
    return true;
}

void TableReader::Impl::takeLine(std::string_view line) {
    ++lineNumber_;
    // A UTF-8 byte order mark is dropped from the first line only.
    if (lineNumber_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    const std::string_view content = trimmed(line);
    // Blank lines and lines starting with '#' after leading blanks are skipped, but they are still
    // counted in lineNumber_.
    if (content.empty() || content.front() == '#') return;
    if (!sampling_) {
        takeRow(line, lineNumber_);
        return;
    }
    sample_.emplace_back(lineNumber_, std::string(line));
    // A full sample triggers setUp, which replays the held lines; a shorter file is set up by
    // finish instead.
    if (sample_.size() == kSampleRows) setUp();
}

// A positive number picks the column by its one-based position. Otherwise the name is matched
// exactly first, then ignoring case, and only when there is a header. A number beyond the columns,
// or any name in a file without a header, records UnknownColumn.
std::optional<std::size_t> TableReader::Impl::resolve(const std::optional<ColumnChoice>& choice) {
    if (!choice) return std::nullopt;
    if (choice->number > 0) {
        if (static_cast<std::size_t>(choice->number) <= columnCount_) return static_cast<std::size_t>(choice->number - 1);
        fail(TableProblemKind::UnknownColumn, 0, std::to_string(choice->number));
        return std::nullopt;
    }
    if (hasHeader_) {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == choice->name) return i;
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (equalsIgnoringCase(names_[i], choice->name)) return i;
    }
    fail(TableProblemKind::UnknownColumn, 0, choice->name);
    return std::nullopt;
}

void TableReader::Impl::setUp() {
    // sampling_ is cleared first, so setUp runs at most once even when it returns early with a
    // problem.
    sampling_ = false;
    // With nothing sampled, columnCount_ stays 0 and finish reports Empty.
    if (sample_.empty()) return;
    separator_ = detectSeparator(sample_);
    decimalComma_ = separator_ == ';' || separator_ == '\t';

    std::vector<std::vector<std::string>> rows;
    rows.reserve(sample_.size());
    for (const auto& [number, text] : sample_) {
        splitCells(text, separator_, cells_, scratch_);
        rows.emplace_back(cells_.begin(), cells_.end());
    }
    // The first line fixes the number of columns; a later row that splits differently stops the
    // read as a ragged row.
    columnCount_ = rows.front().size();
    if (columnCount_ < 2) {
        fail(TableProblemKind::OneColumn, sample_.front().first);
        return;
    }

    // The first row is the header when one of its cells is text over a column of numbers or dates
    // (or over nothing yet: a lone first row of text is a header).
    const auto kindBelow = [&](std::size_t column) {
        for (std::size_t r = 1; r < rows.size(); ++r) {
            if (column >= rows[r].size()) continue;
            const CellKind kind = kindOf(rows[r][column], decimalComma_);
            if (kind != CellKind::Missing) return kind;
        }
        return CellKind::Unknown;
    };
    // "time,flux" over "1,2" is a header. A first row of text over more text, such as "a,b" over
    // "c,d", is taken as data.
    for (std::size_t c = 0; c < columnCount_ && !hasHeader_; ++c)
        hasHeader_ = kindOf(rows.front()[c], decimalComma_) == CellKind::Text && kindBelow(c) != CellKind::Text;
    if (hasHeader_) names_ = rows.front();
    const std::size_t firstData = hasHeader_ ? 1 : 0;
    if (firstData == rows.size()) {
        fail(TableProblemKind::HeaderOnly, sample_.front().first);
        return;
    }
    // Kinds are judged from the data rows only, so header names never make a column look like
    // text.
    if (!resolveLayout(hasHeader_ ? std::vector(rows.begin() + 1, rows.end()) : rows)) return;

    // Replays the sampled data rows and stops at the first problem.
    for (std::size_t r = firstData; r < sample_.size() && !problem_; ++r) takeRow(sample_[r].second, sample_[r].first);
    sample_.clear();
    sample_.shrink_to_fit();
}

bool TableReader::Impl::resolveLayout(const std::vector<std::vector<std::string>>& rows) {
    // Each column's kind comes from its first non-missing cell in the sample; a column missing
    // throughout stays Unknown.
    std::vector<CellKind> kinds(columnCount_, CellKind::Unknown);
    for (std::size_t c = 0; c < columnCount_; ++c) {
        for (const auto& row : rows) {
            if (c >= row.size()) continue;
            const CellKind kind = kindOf(row[c], decimalComma_);
            if (kind == CellKind::Missing) continue;
            kinds[c] = kind;
            break;
        }
    }
    const auto time = resolve(options_.time);
    const auto value = resolve(options_.value);
    const auto group = resolve(options_.group);
    errorColumn_ = resolve(options_.error);
    // Any explicit choice that names no column ends setup here.
    if (problem_) return false;
    // Without an explicit choice, the first header named like an error column that is not already
    // used as time, value or group becomes the sigma column.
    if (!options_.error && hasHeader_) {
        for (std::size_t c = 0; c < columnCount_ && !errorColumn_; ++c)
            if (namesAnError(names_[c]) && c != time && c != value && c != group) errorColumn_ = c;
    }
    const auto taken = [&](std::size_t c) { return c == time || c == value || c == group || c == errorColumn_; };
    // A column missing throughout the sample counts as numbers.
    const auto numbers = [&](std::size_t c) { return kinds[c] == CellKind::Number || kinds[c] == CellKind::Unknown; };

    // A chosen group, or else the first unclaimed text column, switches to the long layout.
    std::optional<std::size_t> groupColumn = group;
    for (std::size_t c = 0; c < columnCount_ && !groupColumn; ++c)
        if (kinds[c] == CellKind::Text && !taken(c)) groupColumn = c;
    // Dates are times wherever their column stands.
    std::optional<std::size_t> dateColumn;
    for (std::size_t c = 0; c < columnCount_ && !dateColumn; ++c)
        if (kinds[c] == CellKind::Date && !taken(c) && c != groupColumn) dateColumn = c;

    if (groupColumn) {
        layout_ = Layout::Long;
        groupColumn_ = *groupColumn;
        const auto free = [&](std::size_t c) { return !taken(c) && c != groupColumn_; };
        // The time column is the one chosen, else the date column, else the first free column of
        // numbers.
        std::optional<std::size_t> timeColumn = time ? time : dateColumn;
        for (std::size_t c = 0; c < columnCount_ && !timeColumn; ++c)
            if (free(c) && kinds[c] == CellKind::Number) timeColumn = c;
        // The value is the next column of numbers after the time, else the last one before it.
        std::optional<std::size_t> valueColumn = value;
        // With columns name, x, t, y and t as time: x is taken first, then y replaces it because
        // it lies after t. Without y, x stays.
        for (std::size_t c = 0; c < columnCount_ && timeColumn && !value; ++c) {
            if (c == *timeColumn || !free(c) || kinds[c] != CellKind::Number) continue;
            if (c > *timeColumn) {
                valueColumn = c;
                break;
            }
            valueColumn = c;
        }
        if (!timeColumn || !valueColumn) {
            fail(TableProblemKind::NoNumberColumn);
            return false;
        }
        timeColumn_ = *timeColumn;
        valueColumn_ = *valueColumn;
    } else {
        layout_ = Layout::Wide;
        // The time column is the one chosen, else the date column, else the first column.
        timeColumn_ = time.value_or(dateColumn.value_or(0));
        if (value) {
            processColumns_.push_back(*value);
        } else {
            // Every other column of numbers, or column missing throughout, becomes its own series.
            for (std::size_t c = 0; c < columnCount_; ++c)
                if (c != timeColumn_ && c != errorColumn_ && numbers(c)) processColumns_.push_back(c);
        }
        // Fails when no series column is left, or when the time column holds neither numbers nor
        // dates.
        if (processColumns_.empty() || !(numbers(timeColumn_) || kinds[timeColumn_] == CellKind::Date)) {
            fail(TableProblemKind::NoNumberColumn);
            return false;
        }
        // Series are named from the header, or left unnamed when there is none.
        for (const std::size_t c : processColumns_) series_.push_back({.name = hasHeader_ ? names_[c] : std::string{}});
        skippedOfSeries_.assign(series_.size(), 0);
    }
    datedTime_ = kinds[timeColumn_] == CellKind::Date;
    return true;
}

bool TableReader::Impl::readTime(std::string_view cell, std::uint64_t line, double& time, bool& present) {
    present = false;
    if (isMissing(cell)) return true;
    // Undated times are read like any number cell and can fail with the same problems.
    if (!datedTime_) return readValue(cell, timeColumn_, line, time, present);
    const auto moment = readIsoMoment(cell);
    if (!moment) {
        fail(TableProblemKind::TextInNumbers, line, columnName(timeColumn_));
        return false;
    }
    // The first dated time read becomes the zero point, so the times are stored as small
    // differences.
    if (!haveReference_) {
        haveReference_ = true;
        referenceSeconds_ = moment->seconds;
    }
    // A row dated 2024-01-02 read first gives 0, and a later row dated 2024-01-01 gives -86400,
    // which then becomes earliest_.
    time = static_cast<double>(moment->seconds - referenceSeconds_) + moment->fraction;
    if (time < earliest_) {
        earliest_ = time;
        earliestText_ = std::string(cell);
    }
    present = true;
    return true;
}

bool TableReader::Impl::readValue(std::string_view cell, std::size_t column, std::uint64_t line, double& value,
                                  bool& present) {
    present = false;
    switch (readNumber(cell, decimalComma_, value, usedComma_)) {
        case NumberRead::Number: present = true; return true;
        case NumberRead::Missing: return true;
        case NumberRead::Text: fail(TableProblemKind::TextInNumbers, line, columnName(column)); return false;
        case NumberRead::NotFinite: fail(TableProblemKind::NotFinite, line, columnName(column)); return false;
        case NumberRead::TooLarge: fail(TableProblemKind::NumberTooLarge, line, columnName(column)); return false;
    }
    return false;
}

// A sigma must be a positive finite number. Zero, a negative value, a value that reads as zero
// because it is too small, an infinity or an overlarge value records BadSigma. A missing sigma
// only skips the point.
bool TableReader::Impl::readSigma(std::string_view cell, std::uint64_t line, double& sigma, bool& present) {
    present = false;
    switch (readNumber(cell, decimalComma_, sigma, usedComma_)) {
        case NumberRead::Number:
            if (sigma > 0) {
                present = true;
                return true;
            }
            break;
        case NumberRead::Missing: return true;
        case NumberRead::Text: fail(TableProblemKind::TextInNumbers, line, columnName(*errorColumn_)); return false;
        case NumberRead::NotFinite:
        case NumberRead::TooLarge: break;
    }
    fail(TableProblemKind::BadSigma, line, columnName(*errorColumn_));
    return false;
}

// A new group gets the next series index, so series are ordered by the first appearance of their
// group.
std::size_t TableReader::Impl::seriesOfGroup(std::string_view group) {
    if (hasLastGroup_ && group == lastGroup_) return lastGroupSeries_;
    std::string key(group);
    auto [place, added] = groups_.try_emplace(key, series_.size());
    if (added) {
        series_.push_back({.name = key});
        skippedOfSeries_.push_back(0);
    }
    lastGroup_ = std::move(key);
    lastGroupSeries_ = place->second;
    hasLastGroup_ = true;
    return lastGroupSeries_;
}

void TableReader::Impl::takeRow(std::string_view line, std::uint64_t lineNumber) {
    splitCells(line, separator_, cells_, scratch_);
    // A row whose number of cells differs from the first line's stops the whole read.
    if (cells_.size() != columnCount_) {
        problem_ = TableProblem{.kind = TableProblemKind::RaggedRow,
                                .line = lineNumber,
                                .cells = static_cast<long long>(cells_.size()),
                                .expectedCells = static_cast<long long>(columnCount_)};
        return;
    }
    ++dataRows_;
    double time = 0, sigma = 0;
    // hasSigma starts true, so rows in a table without an error column are not skipped for lack of
    // a sigma.
    bool hasTime = false, hasSigma = true;
    // An unreadable time stops the read; a missing time only skips the row's points.
    if (!readTime(cells_[timeColumn_], lineNumber, time, hasTime)) return;
    if (errorColumn_ && !readSigma(cells_[*errorColumn_], lineNumber, sigma, hasSigma)) return;
    const auto keep = [&](std::size_t s, double value) {
        TableSeries& series = series_[s];
        series.t.push_back(time);
        series.x.push_back(value);
        // Sigmas are stored only when there is an error column, and then in step with t and x.
        if (errorColumn_) series.sigma.push_back(sigma);
    };

    if (layout_ == Layout::Long) {
        double value = 0;
        bool hasValue = false;
        // The value is read before the group is checked, so a bad number fails the read even on a
        // row without a group.
        if (!readValue(cells_[valueColumn_], valueColumn_, lineNumber, value, hasValue)) return;
        const std::string_view group = cells_[groupColumn_];
        if (isMissing(group)) {
            ++skippedWithoutSeries_;
            return;
        }
        const std::size_t s = seriesOfGroup(group);
        if (hasTime && hasSigma && hasValue) keep(s, value);
        else ++skippedOfSeries_[s];
        return;
    }
    // In the wide layout each column is judged separately, so one missing value skips only its own
    // series' point, while a missing time skips a point in every series.
    for (std::size_t s = 0; s < processColumns_.size(); ++s) {
        double value = 0;
        bool hasValue = false;
        if (!readValue(cells_[processColumns_[s]], processColumns_[s], lineNumber, value, hasValue)) return;
        if (hasTime && hasSigma && hasValue) keep(s, value);
        else ++skippedOfSeries_[s];
    }
}

TableResult TableReader::Impl::finish() {
    // A last line without a line break is read now.
    if (!problem_ && !pending_.empty()) {
        takeLine(pending_);
        pending_.clear();
    }
    // A file with fewer lines than the sample size is set up here.
    if (!problem_ && sampling_) setUp();
    // No line held data, so there was nothing to set up.
    if (!problem_ && columnCount_ == 0) fail(TableProblemKind::Empty);
    if (problem_) return *problem_;

    TableData data;
    data.delimiter = separator_;
    data.decimalComma = usedComma_;
    data.weighted = errorColumn_.has_value();
    data.skippedPoints = skippedWithoutSeries_;
    // Series with no points are dropped, along with their skipped counts.
    for (std::size_t s = 0; s < series_.size(); ++s) {
        if (series_[s].t.empty()) continue;
        data.skippedPoints += skippedOfSeries_[s];
        data.series.push_back(std::move(series_[s]));
    }
    if (data.series.empty()) return TableProblem{.kind = TableProblemKind::NoPoint};
    // Dated times are turned into days after the earliest one: the earlier example becomes 1 and
    // 0, and timeOrigin is "2024-01-01".
    if (datedTime_) {
        data.datedTime = true;
        data.timeUnit = "days";
        data.timeOrigin = earliestText_;
        for (TableSeries& series : data.series)
            for (double& t : series.t) t = (t - earliest_) / 86400.0;
    }
    return data;
}

// The public class only forwards to Impl, so the reader's state stays out of the header.
TableReader::TableReader(TableOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
TableReader::~TableReader() = default;
bool TableReader::feed(std::string_view chunk) { return impl_->feed(chunk); }
TableResult TableReader::finish() { return impl_->finish(); }

// A file that cannot be opened, or fails while being read, gives CannotRead with the file's own
// cause. A read failure wins over any problem the reader has already found.
TableResult readTable(const std::string& path, const TableOptions& options) {
    ObservationFile file(path);
    if (!file.isOpen() || file.failed()) {
        const LoadProblem& why = file.problem();
        return TableProblem{.kind = TableProblemKind::CannotRead, .cause = why.cause, .systemError = why.systemError};
    }
    TableReader reader(options);
    for (std::string_view chunk = file.nextChunk(); !chunk.empty(); chunk = file.nextChunk())
        if (!reader.feed(chunk)) break;
    if (file.failed()) {
        const LoadProblem& why = file.problem();
        return TableProblem{.kind = TableProblemKind::CannotRead, .cause = why.cause, .systemError = why.systemError};
    }
    return reader.finish();
}

// The whole text is fed as one chunk; feed's result can be ignored because finish reports any
// problem.
TableResult readTableText(std::string_view text, const TableOptions& options) {
    TableReader reader(options);
    reader.feed(text);
    return reader.finish();
}

}  // namespace velmora
