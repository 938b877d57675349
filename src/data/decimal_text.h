#pragma once

// The text of one number as the scanner builds it ("-" first, digits, at most one "."), held in
// bounded memory whatever its length: leading zeros are not kept, at most kSignificantDigits
// significant digits are, and the place of the decimal point is a 64-bit power of ten. A dropped
// non-zero digit leaves one sticky non-zero digit behind, so the conversion still rounds exactly as
// the full text would (a double's halfway cases need fewer than 800 digits).

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

class DecimalText {
public:
    static constexpr std::size_t kSignificantDigits = 800;

    enum class Conversion { Ok, Overflow };

    void clear();

    void appendMinus() { negative_ = true; empty_ = false; }
    void appendPoint() { afterPoint_ = true; empty_ = false; }
    void appendDigit(char digit);

    bool empty() const { return empty_; }
    // "-", "." and "-." hold no digit and are not numbers.
    bool isNumber() const { return hasDigit_; }

    // The decimal value, correctly rounded. Magnitudes beyond the largest double are an overflow;
    // magnitudes too small for the smallest subnormal become a zero of the text's sign.
    Conversion toDouble(double& value) const;

private:
    std::array<char, kSignificantDigits> digits_{};
    std::size_t count_ = 0;          // significant digits kept
    std::int64_t exponent_ = 0;      // value = digits_ * 10^exponent_
    bool droppedNonZero_ = false;
    bool negative_ = false;
    bool afterPoint_ = false;
    bool hasDigit_ = false;
    bool empty_ = true;
};

// Inline: it runs once for every digit of the file.
inline void DecimalText::appendDigit(char digit) {
    hasDigit_ = true;
    empty_ = false;
    if (count_ == 0 && digit == '0') {
        if (afterPoint_) --exponent_;
        return;
    }
    if (count_ < kSignificantDigits) {
        digits_[count_++] = digit;
        if (afterPoint_) --exponent_;
        return;
    }
    if (!afterPoint_) ++exponent_;
    if (digit != '0') droppedNonZero_ = true;
}

}  // namespace velmora
