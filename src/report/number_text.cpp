#include "report/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace velmora {

namespace {

// `significant` digits of |value|, rounded once, as a digit string without trailing zeros and the
// decimal exponent of its first digit.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// std::to_chars, unlike printf, never consults the C library's locale, which a Qt application
// sets from the user's environment (a comma as the decimal point in many of them).
Decimal roundToSignificant(double magnitude, int significant) {
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, significant - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const auto e = text.find('e');
    Decimal d;
    for (const char c : text.substr(0, e)) {
        if (c != '.') d.digits += c;
    }
    // The exponent is written with its sign, which from_chars accepts only when it is a minus.
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// "E+" and at least two digits.
std::string exponentText(int exponent) {
    const std::string digits = std::to_string(exponent);
    return "E+" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
}

std::string plainOrExponent(const Decimal& d, int significant) {
    if (d.exponent >= significant) {
        std::string out(1, d.digits[0]);
        if (d.digits.size() > 1) out += "." + d.digits.substr(1);
        return out + exponentText(d.exponent);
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

std::string roundedText(double value, int digits) {
    double rounded = value;
    if (std::isfinite(value) && value != 0) {
        const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(value)))));
        const double scaled = std::round(value * scale) / scale;
        if (std::isfinite(scaled)) rounded = scaled;
    }
    std::string text = MyStr(rounded);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

}  // namespace velmora
