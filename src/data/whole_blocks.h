#pragma once

// Distributes the block reader's numbers into processes as they arrive, without the number list
// and without the 10 x 100 cut: the same block syntax (a block end, or a number equal to BlockMark,
// closes a process that holds at least one pair; a lone trailing time is dropped), with memory
// growing only with the points kept.

#include "core/analysis_state.h"

namespace velmora {

class WholeBlocks {
public:
    explicit WholeBlocks(AnalysisState& s);

    // A number of the file, or BlockMark where a block ends.
    void take(double number);
    // Sets ProcessCount (0 when no block gave a point) and trims the rows to what they hold.
    void finish();

private:
    void closeBlock();

    AnalysisState& s_;
    int process_ = 1;
    long long numbers_ = 0;  // in the current block
    int points_ = 0;         // of the current process
    double time_ = 0;        // waiting for its value
};

}  // namespace velmora
