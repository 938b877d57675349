#include "report/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmora {

namespace {

// `significant` digits of |value|, rounded once, as a digit string without trailing zeros and the
// decimal exponent of its first digit.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal roundToSignificant(double magnitude, int significant) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, magnitude);
    const std::string text(buffer);
    const auto e = text.find('e');
    Decimal d;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') d.digits += text[i];
    }
    d.exponent = std::atoi(text.c_str() + e + 1);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string plainOrExponent(const Decimal& d, int significant) {
    if (d.exponent >= significant) {
        std::string out(1, d.digits[0]);
        if (d.digits.size() > 1) out += "." + d.digits.substr(1);
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "E+%02d", d.exponent);
        return out + exponent;
    }
    if (d.exponent < 0) {
        return "." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    }
    const auto whole = static_cast<std::size_t>(d.exponent) + 1;
    if (d.digits.size() <= whole) return d.digits + std::string(whole - d.digits.size(), '0');
    return d.digits.substr(0, whole) + "." + d.digits.substr(whole);
}

std::string standardFormWith(double value, int significant) {
    if (std::isnan(value)) return " NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
    const std::string sign = value < 0 ? "-" : " ";
    if (value == 0) return sign + "0";
    return sign + plainOrExponent(roundToSignificant(std::fabs(value), significant), significant);
}

// Below 1 in magnitude the standard form has no digit before the point; going through |r| + 10
// and dropping the " 1" gives the 0 (or, rounded up, the 1) in front with the same rounding.
template <typename Number>
std::string myStrOf(Number r) {
    if (!std::isfinite(r) || std::fabs(r) >= 1) return standardForm(r);
    const Number shifted = std::fabs(r) + Number{10};
    std::string text = standardForm(shifted).substr(2);
    return r < 0 ? "-" + text : text;
}

}  // namespace

std::string standardForm(double value) { return standardFormWith(value, 15); }
std::string standardForm(float value) { return standardFormWith(static_cast<double>(value), 7); }

std::string MyStr(double value) { return myStrOf(value); }
std::string MyStr(float value) { return myStrOf(value); }

}  // namespace velmora
