#pragma once

// Turns the characters of an observation file, fed in chunks of any size, into the reader's number
// list: the file's numbers in reading order with BlockMark wherever a block of lines ends.
//
// Characters: "0"-"9" build a number; "-" starts one only after a separator or at a line start
// (elsewhere it is skipped); only the first "." of a number counts; anything else separates.
// Lines end at CR LF, a lone CR or a lone LF. A block ends on the second line after the last line
// that gave a number. Only the first kMaxNumbers entries are kept; the count runs on (64-bit) and
// is cut when the scan finishes. Given a WholeBlocks, every entry goes there instead, uncut.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/analysis_state.h"
#include "data/decimal_text.h"
#include "data/load_problem.h"
#include "data/whole_blocks.h"

namespace velmora {

class NumberScanner {
public:
    explicit NumberScanner(AnalysisState& s, WholeBlocks* whole = nullptr);

    // False once a kept number does not fit a double; the scan should stop (see failure()).
    bool feed(std::string_view chunk);
    // Ends the last line and writes the cut NumberCount into the state.
    bool finish();

    // Why the scan stopped; none while it is fine.
    const LoadProblem& failure() const { return failure_; }

    std::uint64_t numbersSeen() const { return numberCount_; }

private:
    void beginLine();
    void endLine();
    void takeCharacter(char c);
    void emitIfNumber();
    void record(double value);
    void countPastEnd();

    AnalysisState& s_;
    WholeBlocks* whole_;
    DecimalText text_;
    std::uint64_t numberCount_ = 0;  // entries counted, also past the list's end
    std::uint64_t lineGap_ = 314;    // lines since the last line with a number (starts high)
    std::uint64_t lineNumber_ = 0;
    bool atLineStart_ = true;
    bool afterCarriageReturn_ = false;
    bool previousSeparates_ = true;
    int pointCount_ = 0;
    LoadProblem failure_;
};

}  // namespace velmora
