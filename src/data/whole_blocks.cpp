/*
 * Splits a stream of numbers into processes: within a block, numbers at odd positions are times
 * and even ones their values, each pair stored as it arrives. A BlockMark closes the process only
 * if it got a pair. finish must come last, to set ProcessCount and trim the rows.
 */
#include "data/whole_blocks.h"

namespace velmora {

WholeBlocks::WholeBlocks(AnalysisState& s) : s_(s) {
    s_.ProcessCount = 0;
    s_.PointCount(1) = 0;
}

void WholeBlocks::take(double number) {
    if (number == s_.BlockMark) {
        closeBlock();
        return;
    }
    ++numbers_;
    // An odd position holds a time until the next number brings its value; a lone time at a block
    // end is lost when closeBlock resets the count.
    if (numbers_ % 2 == 1) {
        time_ = number;
        return;
    }
    s_.ObsTime.put(process_, points_, time_);
    s_.ObsValue.put(process_, points_, number);
    ++points_;
}

void WholeBlocks::closeBlock() {
    // An empty block keeps the same process index, so repeated marks make no empty processes.
    if (points_ > 0) {
        s_.PointCount(process_) = points_;
        ++process_;
        s_.sizeForProcesses(process_);
    }
    numbers_ = 0;
    points_ = 0;
    s_.PointCount(process_) = 0;
}

void WholeBlocks::finish() {
    if (points_ > 0) {
        s_.PointCount(process_) = points_;
        s_.ProcessCount = process_;
    } else {
        s_.ProcessCount = process_ - 1;
    }
    const auto count = [this](int p) { return s_.PointCount(p); };
    s_.ObsTime.shrinkTo(s_.ProcessCount, count);
    s_.ObsValue.shrinkTo(s_.ProcessCount, count);
}

}  // namespace velmora
