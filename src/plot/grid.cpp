#include "plot/grid.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "plot/diagram.h"
#include "plot/scales.h"
#include "plot/stepping.h"
#include "report/number_text.h"

namespace velmora {

namespace {

constexpr double kDotSpacing = 3;

PointF at(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

bool usableScale(double scale) { return std::isfinite(scale) && scale != 0; }

// The label for a grid position, or nothing when the inverse mapping cannot be taken.
bool labelText(double position, double offset, double divisor, std::string& text) {
    if (!usableScale(divisor)) return false;
    const double value = cutToThreeDecimals((position - offset) / divisor);
    if (!std::isfinite(value)) return false;
    text = MyStr(value);
    return true;
}

void dottedVertical(Canvas& canvas, double x, double top, double bottom) {
    forStep(top, bottom, kDotSpacing, [&](double y) { canvas.point(at(x, y), kGrey); });
}

void dottedHorizontal(Canvas& canvas, double y, double left, double right) {
    forStep(left, right, kDotSpacing, [&](double x) { canvas.point(at(x, y), kGrey); });
}

// A label's white box, from the corner drawn first to the one that leaves the pen where the text
// starts, and its text.
struct Label {
    PointF boxFrom;
    PointF boxTo;
    std::string text;
};

// Value label: inside the frame's left edge, centred on its grid line. The white box is drawn from
// its bottom-right to its top-left corner so that the text starts where the box left the pen.
bool valueLabel(const AnalysisState& s, const Canvas& canvas, int p, double y, Label& label) {
    if (!labelText(y, s.YOffset(p), -s.YScale(p), label.text)) return false;
    const double w = canvas.textWidth(label.text) + 1;
    const double halfE = halfOfWhole(canvas.textHeight(label.text));
    label.boxFrom = at(s.PlotLeft + 1 + w, y + halfE);
    label.boxTo = at(s.PlotLeft + 1, y - halfE);
    return true;
}

// Time label: centred on its vertical line, one pixel below the top of the frame.
bool timeLabel(const AnalysisState& s, const Canvas& canvas, double x, Label& label) {
    if (!labelText(x, s.XOffset, s.XScale, label.text)) return false;
    const double halfW = halfOfWhole(canvas.textWidth(label.text) + 1);
    const double e = canvas.textHeight(label.text);
    label.boxFrom = at(x + halfW, s.BandTop(1) + 1 + e);
    label.boxTo = at(x - halfW, s.BandTop(1) + 1);
    return true;
}

void boxAndText(Canvas& canvas, const Label& label) {
    canvas.fillBox(label.boxFrom, label.boxTo, kWhite);
    canvas.print(label.text);
}

// Whether a marker centred at `at` has a pixel in the label's box (pixels span half a pixel either
// side of a rounded coordinate).
bool meets(const Label& label, PointF at) {
    const float reach = kMarkerRadius + 1;
    return at.x + reach >= std::min(label.boxFrom.x, label.boxTo.x) && at.x - reach <= std::max(label.boxFrom.x, label.boxTo.x) &&
           at.y + reach >= std::min(label.boxFrom.y, label.boxTo.y) && at.y - reach <= std::max(label.boxFrom.y, label.boxTo.y);
}

}  // namespace

double cutToThreeDecimals(double v) { return std::trunc(v * 1000) / 1000; }

double halfOfWhole(double a) {
    const double whole = std::nearbyint(a);
    return std::trunc(whole / 2);
}

namespace {

double horizontalStep(const AnalysisState& s) { return std::floor((s.PlotRight - s.PlotLeft) / 4); }
double verticalStep(const AnalysisState& s, int p) { return std::floor((s.BandBottom(p) - s.BandTop(p)) / 4); }

using DrawLabel = std::function<void(Canvas&, const Label&)>;

// The band's three value labels, each after `gridLine` has drawn what goes before it.
void valueLabels(const AnalysisState& s, Canvas& canvas, int p, const std::function<void(double)>& gridLine,
                 DrawLabel draw) {
    const double gy = verticalStep(s, p);
    for (int j = 1; j <= 3; ++j) {
        const double y = s.BandTop(p) + j * gy;
        gridLine(y);
        if (Label label; valueLabel(s, canvas, p, y, label)) draw(canvas, label);
    }
}

void timeLabels(const AnalysisState& s, Canvas& canvas, DrawLabel draw) {
    const double gx = horizontalStep(s);
    for (int i = 1; i <= 3; ++i)
        if (Label label; timeLabel(s, canvas, s.PlotLeft + i * gx, label)) draw(canvas, label);
}

}  // namespace

void MyGrid(const AnalysisState& s, Canvas& canvas) {
    const int processes = plottedProcessCount(s);
    if (processes == 0) return;
    const double gx = horizontalStep(s);

    for (int p = 1; p <= processes; ++p) {
        for (int i = 1; i <= 3; ++i) dottedVertical(canvas, s.PlotLeft + i * gx, s.BandTop(p), s.BandBottom(p));
        valueLabels(s, canvas, p, [&](double y) { dottedHorizontal(canvas, y, s.PlotLeft, s.PlotRight); }, boxAndText);
    }
    timeLabels(s, canvas, boxAndText);
}

void redrawGridLabels(const AnalysisState& s, Canvas& canvas) {
    redrawGridLabels(s, canvas, [&s](int p, int k) { return markerCentre(s, p, k); });
}

void redrawGridLabels(const AnalysisState& s, Canvas& canvas, const std::function<PointF(int p, int k)>& centre) {
    const int processes = plottedProcessCount(s);
    if (processes == 0) return;
    std::vector<Label> labels;
    const auto keep = [&labels](Canvas&, const Label& label) { labels.push_back(label); };
    for (int p = 1; p <= processes; ++p) valueLabels(s, canvas, p, [](double) {}, keep);
    timeLabels(s, canvas, keep);

    for (int p = 1; p <= processes; ++p) {
        for (int k = 1; k <= plottedPointCount(s, p); ++k) {
            const PointF at = centre(p, k);
            if (std::any_of(labels.begin(), labels.end(), [at](const Label& label) { return meets(label, at); }))
                canvas.circle(at, kMarkerRadius, kGrey);
        }
    }
    for (const Label& label : labels) {
        canvas.moveTo(label.boxTo);
        canvas.print(label.text);
    }
}

}  // namespace velmora
