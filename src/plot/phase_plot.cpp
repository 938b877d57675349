#include "plot/phase_plot.h"

#include <cmath>

#include "core/turns.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"
#include "plot/scales.h"
#include "plot/stepping.h"

namespace velmora {

namespace {

// The sine's own period: the program's rounded full turn would let the fold drift by a cycle's
// fraction over long times.

PointF at(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

bool usableScale(double scale) { return std::isfinite(scale) && scale != 0; }

// The scales of the plot over time, then the phase on the x axis: 0 five pixels right of the left
// edge, 1 five pixels left of the right edge, as the times would be.
void phaseScale(AnalysisState& s) {
    MyScale(s);
    s.TimeMin = 0;
    s.TimeMax = 1;
    s.XScale = (s.PlotRight - 10) - s.PlotLeft;
    s.XOffset = s.PlotLeft + 5;
}

PointF phaseMarker(const AnalysisState& s, int p, int k) {
    return at(s.XOffset + s.XScale * phaseOf(s, p, s.ObsTime(p, k)), s.YOffset(p) - s.YScale(p) * s.ObsValue(p, k));
}

void markers(const AnalysisState& s, Canvas& canvas) {
    for (int p = 1; p <= plottedProcessCount(s); ++p)
        for (int k = 1; k <= plottedPointCount(s, p); ++k) canvas.circle(phaseMarker(s, p, k), kMarkerRadius, kBlack);
}

void bandOutlines(const AnalysisState& s, Canvas& canvas) {
    for (int p = 1; p <= plottedProcessCount(s); ++p) {
        canvas.box(at(s.PlotLeft, s.BandTop(p)), at(s.PlotRight, s.BandBottom(p)), kBlack);
    }
}

PointF curvePoint(const AnalysisState& s, int p, double phase) {
    const double f = s.FitM(p) + s.FitA(p) * std::sin(kTrueFullTurn * phase);
    return at(s.XOffset + s.XScale * phase, s.YOffset(p) - s.YScale(p) * f);
}

// One cycle per band, one sample per pixel column, starting with a point so bands are never joined.
void cycleCurves(const AnalysisState& s, Canvas& canvas) {
    if (!usableScale(s.XScale)) return;
    const double step = 1 / s.XScale;
    for (int p = 1; p <= plottedProcessCount(s); ++p) {
        if (!std::isfinite(s.YScale(p))) continue;
        canvas.point(curvePoint(s, p, 0), kBlue);
        forStep(0, 1, step, [&](double phase) { canvas.lineTo(curvePoint(s, p, phase), kBlue); });
    }
}

}  // namespace

bool canFoldOnPhase(const AnalysisState& s) { return std::isfinite(s.FitB) && s.FitB > 0; }

double phaseOf(const AnalysisState& s, int p, double t) {
    const double turns = (s.FitB * t + s.FitC(p)) / kTrueFullTurn;
    const double phase = turns - std::floor(turns);
    // A tiny negative turn count rounds up to exactly 1.
    return std::isfinite(phase) && phase < 1 ? phase : 0;
}

void MyPhasePlot(AnalysisState& s, Canvas& canvas) {
    MyFrame(s, canvas);
    if (!canFoldOnPhase(s)) {
        MyDiagram(s, canvas);
        MyGrid(s, canvas);
        redrawGridLabels(s, canvas);
        return;
    }
    phaseScale(s);
    MyGrid(s, canvas);
    markers(s, canvas);
    bandOutlines(s, canvas);
    cycleCurves(s, canvas);
    redrawGridLabels(s, canvas, [&s](int p, int k) { return phaseMarker(s, p, k); });
}

}  // namespace velmora
