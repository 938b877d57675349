#pragma once

// Reading observations from a delimited table (CSV, TSV, semicolon or space separated), streamed
// line by line so memory grows with the points kept, not with the file.
//
// What is read:
// - The delimiter is a tab, a semicolon, a comma or runs of spaces: the first of these that splits
//   every one of the first lines into the same number of cells (quotes respected), else spaces.
//   Where it is a tab or a semicolon, a number may be written with a decimal comma ("3,035").
// - Cells may be quoted ("b1"; a doubled quote inside stands for one). Blank lines and lines
//   starting with '#' are passed over; a quote does not continue past the end of its line.
// - Numbers in full floating-point syntax read without the locale; inf and nan are refused as
//   values. Empty cells and NA, NaN, null (any case) are missing: the point that needs such a cell is
//   skipped and counted, the rest of the row is kept.
// - Times may be ISO 8601 dates or date-times (2024-03-05, 2024-03-05T14:30:00.5, with a space
//   instead of T, with Z or an offset such as +02:00); they become days since the earliest one.
// - A first row holding a text cell whose column holds numbers or dates below is the header.
// - Layout: with a text column (its cells neither numbers nor dates) the table is long: that column
//   groups the rows into processes (in the order each value first appears), the column of dates or
//   else the first column of numbers is the time, the next column of numbers (else the last before
//   the time) the value. Without one it is wide: the column of dates or else the first column is
//   the time and every further column of numbers is a process, named by its header. A column named err, error, sigma or dy (any case) gives each point's error; it is
//   never a process. A process that gets no point at all is left out (and its cells not counted).
// - The kinds of the columns are judged on the first kSampleRows rows; a later cell that does
//   not fit its column is a problem, never a silent zero.
//
// Any problem gives no data at all.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/load_problem.h"

namespace velmora {

// A column given by its header name (exactly, else ignoring case) or by its 1-based number.
struct ColumnChoice {
    std::string name{};
    int number = 0;  // used when above zero
};

// Choices that override the guessed layout. A group column makes the table long.
struct TableOptions {
    std::optional<ColumnChoice> time{}, value{}, group{}, error{};
};

struct TableSeries {
    std::string name{};  // the header's name of the column (wide) or the group's value (long); may be empty
    std::vector<double> t{}, x{};
    std::vector<double> sigma{};  // one per point when the table has an error column, else empty
};

struct TableData {
    std::vector<TableSeries> series;
    bool datedTime = false;
    std::string timeOrigin;  // the earliest time's cell as written, when the times are dates
    std::string timeUnit;    // "days" when the times are dates, else empty
    bool weighted = false;   // the points carry errors
    long long skippedPoints = 0;  // points not kept because a cell they need is empty or missing
    char delimiter = ',';         // ',', ';', '\t' or ' ' for runs of spaces
    bool decimalComma = false;    // some number was written with a decimal comma
};

using TableResult = std::variant<TableData, TableProblem>;

// Reads a table fed in chunks of any size (a file, standard input, text in memory).
class TableReader {
public:
    static constexpr std::size_t kSampleRows = 64;
    static constexpr std::size_t kMaxLineBytes = 16u << 20;

    explicit TableReader(TableOptions options = {});
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // False once a problem is found; the rest of the input need not be fed.
    bool feed(std::string_view chunk);
    // Ends the input and gives the data or the first problem.
    TableResult finish();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

TableResult readTable(const std::string& path, const TableOptions& options = {});
TableResult readTableText(std::string_view text, const TableOptions& options = {});

}  // namespace velmora
