#include "data/decimal_text.h"

#include <charconv>
#include <string>
#include <system_error>

namespace velmora {

namespace {
// Beyond these decimal exponents of the leading digit a double overflows, or underflows to zero,
// whatever the digits; in between the conversion itself decides.
constexpr std::int64_t kOverflowExponent = 309;
constexpr std::int64_t kUnderflowExponent = -400;
}  // namespace

// Leaves the digit buffer as it is: clearing runs at every separator and must stay cheap.
void DecimalText::clear() {
    count_ = 0;
    exponent_ = 0;
    droppedNonZero_ = false;
    negative_ = false;
    afterPoint_ = false;
    hasDigit_ = false;
    empty_ = true;
}

DecimalText::Conversion DecimalText::toDouble(double& value) const {
    const double zero = negative_ ? -0.0 : 0.0;
    if (count_ == 0) {
        value = zero;
        return Conversion::Ok;
    }
    std::string text(digits_.data(), count_);
    std::int64_t exponent = exponent_;
    if (droppedNonZero_) {
        text.push_back('1');
        --exponent;
    }
    const std::int64_t leading = exponent + static_cast<std::int64_t>(text.size()) - 1;
    if (leading >= kOverflowExponent) return Conversion::Overflow;
    if (leading < kUnderflowExponent) {
        value = zero;
        return Conversion::Ok;
    }
    text += 'e';
    text += std::to_string(exponent);

    double magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::scientific);
    if (error == std::errc::result_out_of_range) {
        if (leading > 0) return Conversion::Overflow;
        magnitude = 0;
    }
    value = negative_ ? -magnitude : magnitude;
    return Conversion::Ok;
}

}  // namespace velmora
