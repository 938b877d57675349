#pragma once

// Why a load ended in the error pattern, as a code and the values its sentence names. The words are
// the report's (the message catalogue), in the language the front end chose.

#include <cstdint>
#include <string>

namespace velmora {

enum class LoadProblemKind {
    None,            // the load gave data (or the demonstration set)
    CannotRead,      // the file could not be opened or read; see ReadCause
    NumberTooLarge,  // a number does not fit a double; see line
    NoPoint,         // no block of the file gives a point
    Table,           // a table's content cannot be used; see table
};

enum class ReadCause {
    Missing,
    PermissionDenied,
    IsDirectory,
    PathNotDirectory,
    PathTooLong,
    TooManyLinks,
    InputOutput,
    NamedPipe,
    Device,
    Socket,
    NotRegular,
    System,  // any other system error; see systemError
};

// Why a table gives no data.
enum class TableProblemKind {
    CannotRead,         // see cause and systemError
    Empty,              // no row at all
    HeaderOnly,         // a header and no row below it
    OneColumn,          // every row has one cell
    NoNumberColumn,     // no column of numbers or dates for the time and one for the values
    RaggedRow,          // line has cells cells where the first row has expectedCells
    TextInNumbers,      // a cell of column at line is neither a number nor missing (nor a date in a date column)
    NotFinite,          // inf or nan as a value at line, column
    NumberTooLarge,     // a number beyond a double's range at line, column
    BadSigma,           // an error at line, column that is not above zero
    UnknownColumn,      // column names no column of the table
    NoPoint,            // no row gives a point
    LineTooLong,        // line is longer than kMaxLineBytes
};

struct TableProblem {
    TableProblemKind kind = TableProblemKind::Empty;
    std::uint64_t line = 0;   // 1-based line of the file, where the problem has one
    std::string column{};     // the column's header name, else its 1-based number
    long long cells = 0;      // for RaggedRow
    long long expectedCells = 0;
    ReadCause cause = ReadCause::System;  // for CannotRead
    int systemError = 0;                  // for CannotRead: the errno value, when there was one

    bool operator==(const TableProblem&) const = default;
};

struct LoadProblem {
    LoadProblemKind kind = LoadProblemKind::None;
    ReadCause cause = ReadCause::System;  // for CannotRead
    int systemError = 0;                  // for CannotRead: the errno value, when there was one
    std::uint64_t line = 0;               // for NumberTooLarge: the 1-based line of the number
    TableProblem table{};                 // for Table

    [[nodiscard]] bool any() const { return kind != LoadProblemKind::None; }
    bool operator==(const LoadProblem&) const = default;
};

}  // namespace velmora
