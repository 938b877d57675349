#pragma once

// The analysis state: every value the program's operations share, in one plain struct owned by the
// window (or by the command-line tool). Names follow the program's own vocabulary; tables are
// 1-based. Entries beyond ProcessCount / PointCount(p) keep whatever an earlier load left there and
// are never read.

#include <string>

#include "core/fixed_array.h"

namespace velmora {

inline constexpr int kMaxProcesses = 10;
inline constexpr int kMaxPoints = 100;
inline constexpr int kMaxNumbers = 3000;

using ProcessTable = Table1<double, kMaxProcesses>;
using PointTable = Table2<double, kMaxProcesses, kMaxPoints>;

struct AnalysisState {
    // Plot frame in client pixels (x right, y down); FrameTop is always 0.
    double FrameLeft = 0;
    int FrameTop = 0;
    double FrameRight = 0;
    double FrameBottom = 0;

    // Observations: ProcessCount is 1..10 and PointCount(p) 1..100 after every load.
    int ProcessCount = 0;
    Table1<int, kMaxProcesses> PointCount;
    PointTable ObsTime;   // demonstration times are single precision values held as double
    PointTable ObsValue;

    // Plot scales: x = XOffset + XScale * t, y = YOffset(p) - YScale(p) * v.
    ProcessTable ValueMin;
    ProcessTable ValueMax;
    double TimeMin = 0;
    double TimeMax = 0;
    double PlotLeft = 0;
    ProcessTable BandTop;
    double PlotRight = 0;
    ProcessTable BandBottom;
    double XOffset = 0;
    ProcessTable YOffset;
    double XScale = 0;
    ProcessTable YScale;

    // Remembered choices of the drive, directory and file lists; DataFile empty means none chosen.
    std::string DataDrive;
    std::string DataDir;
    std::string DataFile;

    // The reader's working list: the file's numbers in reading order, BlockMark where a block ends.
    Table1<double, kMaxNumbers> NumberList;
    int NumberCount = 0;
    double BlockMark = 0;  // 0 <= BlockMark < 100000, drawn once per run

    // Fit F = FitM(p) + FitA(p) * sin(FitB * t + FitC(p)); one FitB for all processes.
    ProcessTable FitM;
    ProcessTable FitA;
    double FitB = 0;
    ProcessTable FitC;
    double FitDeviation = 0;

    // Best restart of the current search (kept between searches).
    ProcessTable BestM;
    ProcessTable BestA;
    double BestB = 0;
    ProcessTable BestC;
    double BestDeviation = 0;

    // Population variance of each process's values.
    ProcessTable Dispersion;
};

}  // namespace velmora
