#include "plot/grid.h"

#include <cmath>
#include <string>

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

// Value label: inside the frame's left edge, centred on its grid line. The white box is drawn from
// its bottom-right to its top-left corner so that the text starts where the box left the pen.
void valueLabel(const AnalysisState& s, Canvas& canvas, int p, double y) {
    std::string text;
    if (!labelText(y, s.YOffset(p), -s.YScale(p), text)) return;
    const double w = canvas.textWidth(text) + 1;
    const double halfE = halfOfWhole(canvas.textHeight(text));
    canvas.fillBox(at(s.PlotLeft + 1 + w, y + halfE), at(s.PlotLeft + 1, y - halfE), kWhite);
    canvas.print(text);
}

// Time label: centred on its vertical line, one pixel below the top of the frame.
void timeLabel(const AnalysisState& s, Canvas& canvas, double x) {
    std::string text;
    if (!labelText(x, s.XOffset, s.XScale, text)) return;
    const double halfW = halfOfWhole(canvas.textWidth(text) + 1);
    const double e = canvas.textHeight(text);
    canvas.fillBox(at(x + halfW, s.BandTop(1) + 1 + e), at(x - halfW, s.BandTop(1) + 1), kWhite);
    canvas.print(text);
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

void timeLabels(const AnalysisState& s, Canvas& canvas, double gx) {
    for (int i = 1; i <= 3; ++i) timeLabel(s, canvas, s.PlotLeft + i * gx);
}

}  // namespace

void MyGrid(const AnalysisState& s, Canvas& canvas) {
    const int processes = plottedProcessCount(s);
    if (processes == 0) return;
    const double gx = horizontalStep(s);

    for (int p = 1; p <= processes; ++p) {
        for (int i = 1; i <= 3; ++i) dottedVertical(canvas, s.PlotLeft + i * gx, s.BandTop(p), s.BandBottom(p));
        const double gy = verticalStep(s, p);
        for (int j = 1; j <= 3; ++j) {
            const double y = s.BandTop(p) + j * gy;
            dottedHorizontal(canvas, y, s.PlotLeft, s.PlotRight);
            valueLabel(s, canvas, p, y);
        }
    }
    timeLabels(s, canvas, gx);
}

void redrawGridLabels(const AnalysisState& s, Canvas& canvas) {
    const int processes = plottedProcessCount(s);
    if (processes == 0) return;
    for (int p = 1; p <= processes; ++p) {
        const double gy = verticalStep(s, p);
        for (int j = 1; j <= 3; ++j) valueLabel(s, canvas, p, s.BandTop(p) + j * gy);
    }
    timeLabels(s, canvas, horizontalStep(s));
}

}  // namespace velmora
