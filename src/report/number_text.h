#pragma once

// Number to text as the window shows it: the standard form (15 significant digits for a double,
// 7 for a single; plain decimals with "." whatever the locale; no trailing zeros; a leading space
// for numbers that are not negative, "-" otherwise; exponent form only from 10^15, or 10^7 for a
// single), except that magnitudes below 1 are written with a 0 before the point and no space.

#include <string>

namespace velmora {

std::string standardForm(double value);
std::string standardForm(float value);

std::string MyStr(double value);
std::string MyStr(float value);

// value rounded to `digits` significant digits, for figures whose last digits mean nothing (a
// standard error, a scale label); written by MyStr without its leading space.
std::string roundedText(double value, int digits);

}  // namespace velmora
