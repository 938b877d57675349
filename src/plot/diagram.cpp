/*
 * Marks every observation and outlines every band on freshly computed scales. markerCentre maps an
 * observation the same way the curves do: x = XOffset + XScale * time and y = YOffset(p) -
 * YScale(p) * value.
 */
#include "plot/diagram.h"

#include "plot/scales.h"

namespace velmora {

void MyDiagram(AnalysisState& s, Canvas& canvas) {
    // This must run first, because markerCentre and the band edges read the scales.
    MyScale(s);
    // All markers first, so no band outline is drawn over by a later marker.
    for (int p = 1; p <= plottedProcessCount(s); ++p)
        for (int k = 1; k <= plottedPointCount(s, p); ++k) canvas.circle(markerCentre(s, p, k), kMarkerRadius, kBlack);
    for (int p = 1; p <= plottedProcessCount(s); ++p) {
        canvas.box({static_cast<float>(s.PlotLeft), static_cast<float>(s.BandTop(p))},
                   {static_cast<float>(s.PlotRight), static_cast<float>(s.BandBottom(p))}, kBlack);
    }
}

PointF markerCentre(const AnalysisState& s, int p, int k) {
    const double x = s.XOffset + s.XScale * s.ObsTime(p, k);
    const double y = s.YOffset(p) - s.YScale(p) * s.ObsValue(p, k);
    return {static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace velmora
