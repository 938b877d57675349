#pragma once

// The analysis state: every value the program's operations share, in one plain struct owned by the
// window (or by the command-line tool). Names follow the program's own vocabulary; tables are
// 1-based. Entries beyond ProcessCount / PointCount(p) keep whatever an earlier load left there and
// are never read.
//
// The tables hold at least the block reader's 10 processes of 100 points; a load of a table or a
// whole file sizes them for what it keeps (sizeForProcesses, then each row as it fills).

#include <string>

#include "core/tables.h"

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

    // Observations: ProcessCount is 1..10 and PointCount(p) 1..100 after every load of the block
    // reader; any size after a table or a whole file.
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

    // What a table brings beside the observations. ProcessName(p) is the header's or the group's
    // name (empty when none); ObsSigma(p, k) is each point's error where Weighted, else unused.
    // TimeOrigin is the earliest time as written and TimeUnit "days" when the times were dates.
    Table1<std::string, kMaxProcesses> ProcessName;
    bool Weighted = false;
    PointTable ObsSigma;
    std::string TimeOrigin;
    std::string TimeUnit;

    // Makes every per-process table hold processes 1..n (and at least 1..10).
    void sizeForProcesses(int n) {
        PointCount.resize(n);
        ObsTime.resizeRows(n);
        ObsValue.resizeRows(n);
        ValueMin.resize(n);
        ValueMax.resize(n);
        BandTop.resize(n);
        BandBottom.resize(n);
        YOffset.resize(n);
        YScale.resize(n);
        FitM.resize(n);
        FitA.resize(n);
        FitC.resize(n);
        BestM.resize(n);
        BestA.resize(n);
        BestC.resize(n);
        Dispersion.resize(n);
        ProcessName.resize(n);
        if (Weighted) ObsSigma.resizeRows(n);
    }

    // Forgets what an earlier table brought: no names, no errors, plain times.
    void clearTableExtras() {
        for (int p = 1; p <= ProcessName.size(); ++p) ProcessName(p).clear();
        Weighted = false;
        TimeOrigin.clear();
        TimeUnit.clear();
    }
};

}  // namespace velmora
