/*
 * Turns chunks into entries while keeping line state (a pending CR, the line start, lines since
 * the last number) between feed calls, so chunk borders never change the result. Separators and
 * line ends pass the pending text to emitIfNumber, which converts it for record; record appends to
 * NumberList or hands it to WholeBlocks, and block marks take the same path.
 */
#include "data/number_scanner.h"

#include <algorithm>

namespace velmora {

NumberScanner::NumberScanner(AnalysisState& s, WholeBlocks* whole) : s_(s), whole_(whole) { s_.NumberCount = 0; }

bool NumberScanner::feed(std::string_view chunk) {
    for (const char c : chunk) {
        if (failure_.any()) return false;
        // The flag outlives the call, so a CR at the end of one chunk and an LF at the start of
        // the next still make one line end.
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (c == '\n') continue;  // CR LF is one line end
        }
        // A line starts only on its first character, so a file ending in a line end opens no empty
        // last line.
        if (atLineStart_) beginLine();
        if (c == '\r' || c == '\n') {
            endLine();
            afterCarriageReturn_ = c == '\r';
            continue;
        }
        takeCharacter(c);
    }
    return !failure_.any();
}

bool NumberScanner::finish() {
    if (!failure_.any() && !atLineStart_) endLine();
    // Whole reading keeps no number list.
    s_.NumberCount = whole_ != nullptr ? 0 : static_cast<int>(std::min<std::uint64_t>(numberCount_, kMaxNumbers));
    return !failure_.any();
}

void NumberScanner::beginLine() {
    atLineStart_ = false;
    ++lineNumber_;
    // Saturates rather than wrapping, so billions of empty lines can never bring it back to 2.
    if (lineGap_ < UINT64_MAX) ++lineGap_;
    if (lineGap_ == 2) record(s_.BlockMark);
    text_.clear();
    pointCount_ = 0;
    previousSeparates_ = true;
}

void NumberScanner::endLine() {
    emitIfNumber();
    atLineStart_ = true;
}

void NumberScanner::takeCharacter(char c) {
    const bool separatesBefore = previousSeparates_;
    previousSeparates_ = false;
    if (c >= '0' && c <= '9') {
        text_.appendDigit(c);
    } else if (c == '-') {
        if (separatesBefore) text_.appendMinus();
    } else if (c == '.') {
        if (pointCount_ < 2) ++pointCount_;
        if (pointCount_ == 1) text_.appendPoint();
    } else {
        previousSeparates_ = true;
        emitIfNumber();
        text_.clear();
        pointCount_ = 0;
    }
}

void NumberScanner::emitIfNumber() {
    if (!text_.isNumber()) return;
    lineGap_ = 0;
    // Numbers past the list's end are counted but never converted: they are ignored.
    if (whole_ == nullptr && numberCount_ >= kMaxNumbers) {
        countPastEnd();
        return;
    }
    double value = 0;
    if (text_.toDouble(value) == DecimalText::Conversion::Overflow) {
        failure_ = {.kind = LoadProblemKind::NumberTooLarge, .line = lineNumber_};
        return;
    }
    record(value);
}

void NumberScanner::record(double value) {
    if (whole_ != nullptr) {
        whole_->take(value);
        countPastEnd();
        return;
    }
    if (numberCount_ >= kMaxNumbers) {
        countPastEnd();
        return;
    }
    ++numberCount_;
    s_.NumberList(static_cast<int>(numberCount_)) = value;
}

void NumberScanner::countPastEnd() {
    if (numberCount_ < UINT64_MAX) ++numberCount_;
}

}  // namespace velmora
