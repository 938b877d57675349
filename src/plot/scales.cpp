/*
 * Derives the ranges, process bands and linear pixel mappings from the observations and the frame
 * edges. The plotted counts bound every loop to what the tables hold. MyScale takes the time range
 * over all processes and a value range per process, widens empty ranges, and splits the frame into
 * equal bands. It then solves each mapping so the range ends land 5 pixels inside their area.
 */
#include "plot/scales.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

void widenIfEmpty(double& low, double& high) {
    // For example, low = high = 3 becomes 3 - 1E-07 and 3 + 1E-07.
    if (high != low) return;
    low = low - kRangeWidening;
    high = high + kRangeWidening;
    if (high != low) return;
    // Beyond about 2^30 the absolute widening is lost to rounding: widen relative to the data.
    const double relative = std::fabs(low) * kRangeWidening;
    low = low - relative;
    high = high + relative;
}

bool usableRange(double span) { return std::isfinite(span) && span != 0; }

}  // namespace

int plottedProcessCount(const AnalysisState& s) {
    // The count is held between 0 and the shorter of the PointCount and ObsTime row tables.
    const int stored = std::clamp(s.ProcessCount, 0, std::min(s.PointCount.size(), s.ObsTime.rowCount()));
    if (stored <= kMaxProcesses) return stored;
    const double height = s.FrameBottom - s.FrameTop;
    const double fitting = std::isfinite(height) ? std::floor(height / kMinBandHeight) : 0;
    // With 30 stored processes, a 240-pixel frame fits 20 bands of 12 pixels; a 60-pixel frame
    // fits 5, which is raised to 10.
    return fitting >= stored ? stored : std::max(kMaxProcesses, static_cast<int>(fitting));
}

int plottedPointCount(const AnalysisState& s, int p) {
    return std::clamp(s.PointCount(p), 0, std::min(s.ObsTime.rowSize(p), s.ObsValue.rowSize(p)));
}

void MyScale(AnalysisState& s) {
    const int processes = plottedProcessCount(s);
    if (processes == 0) return;  // the reader always leaves at least one process

    s.TimeMin = s.ObsTime(1, 1);
    s.TimeMax = s.ObsTime(1, 1);
    for (int p = 1; p <= processes; ++p) {
        s.ValueMin(p) = s.ObsValue(p, 1);
        s.ValueMax(p) = s.ObsValue(p, 1);
        for (int k = 1; k <= plottedPointCount(s, p); ++k) {
            const double t = s.ObsTime(p, k);
            const double v = s.ObsValue(p, k);
            if (t < s.TimeMin) s.TimeMin = t;
            if (t > s.TimeMax) s.TimeMax = t;
            if (v < s.ValueMin(p)) s.ValueMin(p) = v;
            if (v > s.ValueMax(p)) s.ValueMax(p) = v;
        }
        widenIfEmpty(s.ValueMin(p), s.ValueMax(p));
    }
    widenIfEmpty(s.TimeMin, s.TimeMax);

    s.PlotLeft = s.FrameLeft;
    s.PlotRight = s.FrameRight;

    const double bandHeight = (s.FrameBottom - s.FrameTop) / processes;
    for (int p = 1; p <= processes; ++p) {
        s.BandTop(p) = s.FrameTop + (p - 1) * bandHeight;
        s.BandBottom(p) = s.BandTop(p) + bandHeight;
    }
    // Pins the last band to the frame bottom, so rounding in the sum leaves no gap.
    s.BandBottom(processes) = s.FrameBottom;

    const double timeSpan = s.TimeMin - s.TimeMax;
    if (usableRange(timeSpan)) {
        // For example, with PlotLeft 0, PlotRight 110 and times 2..12, XScale is 10 and XOffset is
        // -15, so t = 2 maps to 5 and t = 12 maps to 105.
        s.XScale = (-1 / timeSpan) * ((s.PlotRight - 10) - s.PlotLeft);
        s.XOffset = ((-s.PlotLeft) * s.TimeMax - 5 * s.TimeMin - 5 * s.TimeMax + s.TimeMin * s.PlotRight) /
                    timeSpan;
    } else {
        // A non-finite span leaves XScale at 0, with every time on the middle column.
        s.XScale = 0;
        s.XOffset = (s.PlotLeft + s.PlotRight) / 2;
    }

    for (int p = 1; p <= processes; ++p) {
        const double d = -s.ValueMin(p) + s.ValueMax(p);
        if (usableRange(d)) {
            s.YScale(p) = (-1 / d) * ((s.BandTop(p) + 10) - s.BandBottom(p));
            s.YOffset(p) = (s.BandBottom(p) * s.ValueMax(p) - 5 * s.ValueMin(p) - 5 * s.ValueMax(p) -
                            s.ValueMin(p) * s.BandTop(p)) /
                           d;
        } else {
            s.YScale(p) = 0;
            s.YOffset(p) = (s.BandTop(p) + s.BandBottom(p)) / 2;
        }
    }
}

}  // namespace velmora
