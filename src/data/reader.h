#pragma once

// Loading observations into the analysis state: from the chosen file (DataDir, DataFile), from the
// demonstration set when no file is chosen, or the error pattern when a file gives no usable point.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/analysis_state.h"
#include "core/random_source.h"
#include "data/load_problem.h"
#include "data/table_reader.h"

namespace velmora {

enum class DataSource { File, Random, Error };

// How a file is read: Auto takes *.csv and *.tsv (any case) as tables and anything else as blocks.
enum class FileFormat { Auto, Blocks, Table };

struct LoadOptions {
    FileFormat format = FileFormat::Auto;
    bool whole = false;  // blocks without the 10 x 100 and 3000-number cuts
    TableOptions table{};
};

// What a load produces for the window besides the state: its caption, and what the text of Text1
// has to say (the report's loadText words it in the chosen language).
struct ReadOutcome {
    std::string caption;      // "Velmora - <path>", "Velmora - Random" or "Velmora - Error"
    DataSource source = DataSource::Random;
    bool unreadable = false;  // the file could not be opened or read, or held a number out of range
    // Why the error pattern was loaded (unreadable, or no block gives a point); none for the
    // demonstration set and for a file that gave data.
    LoadProblem problem;
    // What the fixed tables left out of a file that gave data: blocks with a point beyond the tenth
    // process, points beyond the hundredth of a process, numbers beyond the 3000th.
    long long droppedProcesses = 0;
    long long droppedPoints = 0;
    std::uint64_t droppedNumbers = 0;
    // Points of a table left out for an empty or missing (NA) cell.
    long long skippedPoints = 0;
};

ReadOutcome MyRead(AnalysisState& s, RandomSource& random, const LoadOptions& options = {});

// Loads observation text already in memory exactly as MyRead loads a file with that content at
// dataPath(s) (the caption names that path). DataFile must not be empty.
ReadOutcome readObservationText(AnalysisState& s, std::string_view text, const LoadOptions& options = {});

// True when a file of that name is read as a table under these options.
bool readsAsTable(const std::string& fileName, const LoadOptions& options);

// The joined path the reader opens: the separator is always inserted, so a root gives two.
std::string dataPath(const AnalysisState& s);

}  // namespace velmora
