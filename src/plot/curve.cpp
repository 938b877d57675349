/*
 * Plots a model's value in each process band as a blue polyline over time, on the mappings MyScale
 * left in the state. Both MyGraph overloads go through drawCurves; the first supplies the fitted
 * sinusoid, with the shared frequency FitB and per-process FitM, FitA and FitC.
 */
#include "plot/curve.h"

#include <cmath>

#include "plot/scales.h"
#include "plot/stepping.h"

namespace velmora {

namespace {

bool usableScale(double scale) { return std::isfinite(scale) && scale != 0; }

PointF samplePoint(const AnalysisState& s, int p, double t, double f) {
    const double x = s.XOffset + s.XScale * t;
    const double y = s.YOffset(p) - s.YScale(p) * f;
    return {static_cast<float>(x), static_cast<float>(y)};
}

template <typename Model>
void drawCurves(const AnalysisState& s, Canvas& canvas, const Model& model) {
    if (!usableScale(s.XScale)) return;
    // With XScale at 200 pixels per time unit, samples fall every 0.005.
    const double step = 1 / s.XScale;  // the time of one pixel column
    for (int p = 1; p <= plottedProcessCount(s); ++p) {
        if (!std::isfinite(s.YScale(p))) continue;
        // A point rather than lineTo, so each band's curve starts apart from the previous one.
        canvas.point(samplePoint(s, p, s.TimeMin, model(p, s.TimeMin)), kBlue);
        forStep(s.TimeMin, s.TimeMax, step, [&](double t) { canvas.lineTo(samplePoint(s, p, t, model(p, t)), kBlue); });
    }
}

}  // namespace

void MyGraph(const AnalysisState& s, Canvas& canvas) {
    drawCurves(s, canvas, [&s](int p, double t) { return s.FitM(p) + s.FitA(p) * std::sin(s.FitB * t + s.FitC(p)); });
}

void MyGraph(const AnalysisState& s, Canvas& canvas, const ModelCurve& model) { drawCurves(s, canvas, model); }

}  // namespace velmora
