#pragma once

// Why a load ended in the error pattern, as a code and the values its sentence names. The words are
// the report's (the message catalogue), in the language the front end chose.

#include <cstdint>

namespace velmora {

enum class LoadProblemKind {
    None,            // the load gave data (or the demonstration set)
    CannotRead,      // the file could not be opened or read; see ReadCause
    NumberTooLarge,  // a number does not fit a double; see line
    NoPoint,         // no block of the file gives a point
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

struct LoadProblem {
    LoadProblemKind kind = LoadProblemKind::None;
    ReadCause cause = ReadCause::System;  // for CannotRead
    int systemError = 0;                  // for CannotRead: the errno value, when there was one
    std::uint64_t line = 0;               // for NumberTooLarge: the 1-based line of the number

    [[nodiscard]] bool any() const { return kind != LoadProblemKind::None; }
    bool operator==(const LoadProblem&) const = default;
};

}  // namespace velmora
