/*
 * Renders a periodogram as deviation against trial frequency inside a box inset by margins.
 * drawPeriodogram fills the canvas white, sets up Axes from the largest finite deviation (at least
 * 1) and the last frequency, and draws the box and the tick labels. If there are frequencies, it
 * then draws the dashed levels, the blue frequency lines, the black deviation polyline and the red
 * minima circles. Axes::at is the one mapping from (frequency, deviation) to pixels.
 */
#include "plot/periodogram_plot.h"

#include <algorithm>
#include <cmath>

#include "report/number_text.h"

namespace velmora {

namespace {

// The plot's left edge comes out at 72 pixels, leaving room for value labels, and its top at 24.
constexpr float kMargin = 48;
constexpr Rgb kRed{200, 0, 0};

struct Axes {
    float left, top, right, bottom;
    double maxFrequency, maxDeviation;

    [[nodiscard]] PointF at(double frequency, double deviation) const {
        const double x = left + (right - left) * frequency / maxFrequency;
        // Deviations above maxDeviation are clamped to the top edge, and a deviation of 0 lands on
        // the bottom.
        const double y = bottom - (bottom - top) * std::min(deviation, maxDeviation) / maxDeviation;
        return {static_cast<float>(x), static_cast<float>(y)};
    }
};

void printAt(Canvas& canvas, PointF topLeft, const std::string& text) {
    // The white dot only moves the pen, since print draws at the current point.
    canvas.point(topLeft, kWhite);
    canvas.print(text);
}

void drawScaleLabels(Canvas& canvas, const Axes& axes, Language language) {
    for (int i = 0; i <= 4; ++i) {
        // Quarter steps: with maxFrequency 0.8, ticks fall at 0, 0.2, 0.4, 0.6 and 0.8.
        const double frequency = axes.maxFrequency * i / 4;
        const PointF tick = axes.at(frequency, 0);
        canvas.point({tick.x, tick.y}, kBlack);
        canvas.lineTo({tick.x, tick.y + 4}, kBlack);
        const std::string text = roundedText(frequency, 4);
        printAt(canvas, {tick.x - canvas.textWidth(text) / 2, tick.y + 6}, text);

        const double deviation = axes.maxDeviation * i / 4;
        const PointF level = axes.at(0, deviation);
        canvas.point(level, kBlack);
        canvas.lineTo({level.x - 4, level.y}, kBlack);
        const std::string value = roundedText(deviation, 4);
        // The value text ends 6 pixels left of the axis and is centred vertically on its tick.
        printAt(canvas, {level.x - 6 - canvas.textWidth(value), level.y - canvas.textHeight(value) / 2}, value);
    }
    const std::string xName = "B";
    printAt(canvas, {axes.right - canvas.textWidth(xName), axes.bottom + 6 + canvas.textHeight(xName)}, xName);
    printAt(canvas, {axes.left, axes.top - canvas.textHeight("D") - 4},
            message(Message::PeriodogramDeviationAxis, language));
}

// A horizontal dashed line as short segments: the canvas draws solid lines only.
void dashedLine(Canvas& canvas, float left, float right, float y, Rgb colour) {
    for (float x = left; x < right; x += kDash + kDashGap) {
        canvas.point({x, y}, colour);
        canvas.lineTo({std::min(x + kDash - 1, right), y}, colour);
    }
}

double highestFrequency(const Periodogram& periodogram) {
    // An empty periodogram gets 1, so the frequency axis still has a span to label.
    return periodogram.frequencies.empty() ? 1 : periodogram.frequencies.back();
}

}  // namespace

bool showsFittedLine(const Periodogram& periodogram, double fittedB) {
    return !periodogram.frequencies.empty() && fittedB > 0 && fittedB <= highestFrequency(periodogram);
}

void drawPeriodogram(Canvas& canvas, int width, int height, const Periodogram& periodogram,
                     std::span<const PeriodogramMinimum> minima, double fittedB, Language language,
                     std::span<const double> levels, std::span<const double> marked) {
    canvas.fillBox({0, 0}, {static_cast<float>(width - 1), static_cast<float>(height - 1)}, kWhite);
    const float right = std::max(kMargin + 1, static_cast<float>(width) - kMargin / 2);
    const float bottom = std::max(kMargin / 2 + 1, static_cast<float>(height) - kMargin);
    // Starting at 1 keeps the axis at least 0..1, even when every deviation is NaN.
    double maxDeviation = 1;
    for (const double d : periodogram.deviations) {
        if (std::isfinite(d)) maxDeviation = std::max(maxDeviation, d);
    }
    const double maxFrequency = highestFrequency(periodogram);
    const Axes axes{kMargin + 24, kMargin / 2, right, bottom, maxFrequency, maxDeviation};
    canvas.box({axes.left, axes.top}, {axes.right, axes.bottom}, kBlack);
    drawScaleLabels(canvas, axes, language);
    // The box and labels are already drawn, and there is no curve to index.
    if (periodogram.frequencies.empty()) return;

    for (const double level : levels) {
        // The negated test also rejects NaN levels, along with those outside the open range.
        if (!(level > 0 && level < maxDeviation)) continue;
        dashedLine(canvas, axes.left + 1, axes.right - 1, axes.at(0, level).y, kGrey);
    }
    const auto markLine = [&](double b) {
        if (!showsFittedLine(periodogram, b)) return;
        canvas.point(axes.at(b, 0), kBlue);
        canvas.lineTo(axes.at(b, maxDeviation), kBlue);
    };
    markLine(fittedB);
    for (const double b : marked) markLine(b);
    // A point first, so the polyline is not joined to the last blue line.
    canvas.point(axes.at(periodogram.frequencies[0], periodogram.deviations[0]), kBlack);
    for (std::size_t i = 1; i < periodogram.frequencies.size(); ++i) {
        canvas.lineTo(axes.at(periodogram.frequencies[i], periodogram.deviations[i]), kBlack);
    }
    for (const PeriodogramMinimum& m : minima) {
        // Minima beyond the last frequency would fall outside the box, so they are left off.
        if (m.B <= maxFrequency) canvas.circle(axes.at(m.B, m.deviation), 4, kRed);
    }
}

}  // namespace velmora
