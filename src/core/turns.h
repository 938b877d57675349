#pragma once

// The program's half and full turn, as written: they are not pi and 2 pi to full precision, and
// the demonstration set, the fit's phases and the reported period all depend on these exact values.

#include <numbers>

namespace velmora {

inline constexpr double kHalfTurn = 3.1415926535;
inline constexpr double kFullTurn = 6.283185307;  // exactly twice kHalfTurn

// The true turn, for the arithmetic that is the program's own (the periodogram, aliases, phase
// reduction, the phase plot) rather than the values it prints.
inline constexpr double kTrueFullTurn = 2 * std::numbers::pi;

}  // namespace velmora
