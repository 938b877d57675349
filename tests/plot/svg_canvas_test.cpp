// The SVG canvas: a well-formed document holding the plot's own coordinates. Built only where the Qt
// canvases are.
#ifdef VELMORA_HAS_QT_CANVAS

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/image_canvas.h"
#include "platform/svg_canvas.h"
#include "plot/curve.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"
#include "plot/scales.h"
#include "plot_state.h"
#include "recording_canvas.h"

namespace velmora {
namespace {

using testing::Op;

// What parse gathers from a document: the size attributes of the svg element (the last one wins if
// there are several), the points of each polyline in document order, the number of circles and the
// text of each text element; error holds the reader's message when the XML is not well formed and
// is empty otherwise.
struct SvgContent {
    QString width, height, viewBox;
    std::vector<std::vector<PointF>> polylines;
    int circles = 0;
    std::vector<std::string> texts;
    QString error;
};

// Splits a points attribute at spaces, skipping empty parts, and keeps only parts with exactly one
// comma; a number that does not parse becomes 0. Example: "1,2  3,4 5" gives (1,2) and (3,4), and
// "5" is dropped.
std::vector<PointF> pointsOf(const QString& text) {
    std::vector<PointF> points;
    for (const QString& pair : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(',');
        if (xy.size() == 2) points.push_back({xy[0].toFloat(), xy[1].toFloat()});
    }
    return points;
}

SvgContent parse(const QByteArray& svg) {
    SvgContent content;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        // Only start elements matter; the loop also stops at the first XML error, because atEnd()
        // is then true.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"svg") {
            content.width = attributes.value("width").toString();
            content.height = attributes.value("height").toString();
            content.viewBox = attributes.value("viewBox").toString();
        } else if (xml.name() == u"polyline") {
            content.polylines.push_back(pointsOf(attributes.value("points").toString()));
        } else if (xml.name() == u"circle") {
            ++content.circles;
        } else if (xml.name() == u"text") {
            content.texts.push_back(xml.readElementText().toStdString());
        }
    }
    if (xml.hasError()) content.error = xml.errorString();
    return content;
}

// A fitted plot of two processes on a 640 x 400 client area.
AnalysisState fittedPlot() {
    // Thirty times per process, from 0.37 in steps of 1.3 up to 38.07; the first process is
    // exactly the fitted sinusoid set below, the second adds a drift of 0.01 per point.
    std::vector<testing::Points> data(2);
    for (int k = 0; k < 30; ++k) {
        const double t = 0.37 + 1.3 * k;
        data[0].push_back({t, 2 + 3 * std::sin(0.7 * t + 1)});
        data[1].push_back({t, -1 + 0.5 * std::sin(0.7 * t + 4) + 0.01 * k});
    }
    AnalysisState s = testing::stateWith({110, 630, 390}, data);
    // Fit values match the generating formulas: B 0.7 shared, process 1 with M 2, A 3, C 1,
    // process 2 with M −1, A 0.5, C 4; processes are numbered from 1.
    s.FitB = 0.7;
    s.FitM(1) = 2, s.FitA(1) = 3, s.FitC(1) = 1;
    s.FitM(2) = -1, s.FitA(2) = 0.5, s.FitC(2) = 4;
    return s;
}

// Each call gets its own copy of the state, and every canvas gets the same order of frame,
// diagram, grid and graph, so the recording holds the calls the SVG canvas received.
template <typename C>
void drawFitted(AnalysisState s, C& canvas) {
    MyFrame(s, canvas);
    MyDiagram(s, canvas);
    MyGrid(s, canvas);
    MyGraph(s, canvas);
}

TEST(SvgCanvas, WellFormedDocumentHoldsTheCurvePointsOfTheDrawingCalls) {
    SvgCanvas svg(QSize(640, 400), QColor(212, 208, 200), QImage(), QGuiApplication::font());
    testing::RecordingCanvas recording;
    drawFitted(fittedPlot(), svg);
    drawFitted(fittedPlot(), recording);

    const SvgContent content = parse(svg.svg());
    ASSERT_TRUE(content.error.isEmpty()) << content.error.toStdString();
    // The view box is the canvas size; width only has to be present, as its exact text is not
    // fixed here.
    EXPECT_EQ(content.viewBox, "0 0 640 400");
    EXPECT_FALSE(content.width.isEmpty());

    // Each curve is one polyline: the start point, then the end of every line of the drawing calls.
    std::vector<std::vector<PointF>> expected;
    // A line starting where the last one ended extends the current polyline; any other starts a
    // new one. Example: (0,0)-(1,1), (1,1)-(2,0), (5,5)-(6,6) give [(0,0),(1,1),(2,0)] and
    // [(5,5),(6,6)].
    for (const auto& call : recording.only(Op::Line)) {
        if (expected.empty() || !(expected.back().back() == call.a)) expected.push_back({call.a});
        expected.back().push_back(call.b);
    }
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(content.polylines.size(), expected.size());
    // The tolerance is 1e-5 relative plus 1e-6 absolute: for x = 312.5 it allows about 0.0031, and
    // near 0 the absolute part keeps the bound above zero.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(content.polylines[i].size(), expected[i].size()) << "curve " << i;
        for (std::size_t j = 0; j < expected[i].size(); ++j) {
            const PointF want = expected[i][j];
            const PointF got = content.polylines[i][j];
            // The document writes six significant digits.
            EXPECT_NEAR(got.x, want.x, 1e-5 * std::fabs(want.x) + 1e-6) << "curve " << i << " point " << j;
            EXPECT_NEAR(got.y, want.y, 1e-5 * std::fabs(want.y) + 1e-6) << "curve " << i << " point " << j;
        }
    }
    // 60 is twice the 30 points of each process.
    EXPECT_EQ(content.circles, 60);

    std::vector<std::string> labels = recording.printed();
    std::vector<std::string> texts = content.texts;
    // Sorting both lists compares them as multisets, duplicates included, whatever order the texts
    // were written in.
    std::sort(labels.begin(), labels.end());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, labels);
}

// The outlines (rectangles drawn unfilled) of the document, in picture coordinates: each rectangle
// moved by the translation of its enclosing groups.
std::vector<QRectF> outlinesOf(const QByteArray& svg) {
    std::vector<QRectF> outlines;
    std::vector<std::pair<QPointF, bool>> groups;  // translation, unfilled
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // The end of a g pops its group before the start-element filter below, so later siblings
        // get their parent's translation back.
        if (token == QXmlStreamReader::EndElement && xml.name() == u"g" && !groups.empty()) groups.pop_back();
        if (token != QXmlStreamReader::StartElement) continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"g") {
            // A group's shift is its parent's plus the last two numbers of its own matrix(...)
            // transform, found by stripping the 7 characters of "matrix(" and the closing
            // parenthesis; scale and rotation terms and other transform forms are ignored.
            // Example: a parent at (10,0) and "matrix(1,0,0,1,0.5,20)" give (10.5,20).
            QPointF shift = groups.empty() ? QPointF() : groups.back().first;
            const QString transform = attributes.value("transform").toString();
            if (transform.startsWith("matrix(")) {
                const QStringList m = transform.mid(7, transform.size() - 8).split(',');
                if (m.size() == 6) shift += QPointF(m[4].toDouble(), m[5].toDouble());
            }
            // The unfilled flag is the group's own fill attribute, not inherited from outer
            // groups.
            groups.emplace_back(shift, attributes.value("fill") == u"none");
        } else if (xml.name() == u"rect" && !groups.empty() && groups.back().second) {
            outlines.emplace_back(attributes.value("x").toDouble() + groups.back().first.x(),
                                  attributes.value("y").toDouble() + groups.back().first.y(),
                                  attributes.value("width").toDouble(), attributes.value("height").toDouble());
        }
    }
    return outlines;
}

TEST(SvgCanvas, AnOutlineRunsThroughThePixelsTheImageCanvasDraws) {
    const QSize size(751, 541);
    // Both ends are off the pixel grid, one slightly above the top edge, so the test covers how
    // both canvases place a fractional outline.
    const PointF first{215.3f, -0.2f}, second{749.6f, 439.5f};
    SvgCanvas svg(size, QColor(Qt::white), QImage(), QGuiApplication::font());
    ImageCanvas image(size, QColor(Qt::white), QImage(), QGuiApplication::font());
    svg.box(first, second, kBlack);
    image.box(first, second, kBlack);

    // The image's outline: the box of its black pixels.
    int left = size.width(), right = -1, top = size.height(), bottom = -1;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Only pure black counts, so any lighter edge pixels stay out of the box.
            if (image.image().pixel(x, y) != qRgb(0, 0, 0)) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    // 215.3 lands in column 215, −0.2 in row 0, 749.6 in column 750 and 439.5 in row 440.
    ASSERT_EQ(QRect(QPoint(left, top), QPoint(right, bottom)), QRect(QPoint(215, 0), QPoint(750, 440)));

    // A one-pixel stroke along the centres of those pixels.
    const std::vector<QRectF> outlines = outlinesOf(svg.svg());
    ASSERT_EQ(outlines.size(), 1u);
    const QRectF& o = outlines[0];
    // Exact equality: the SVG edges must sit at 215.5, 0.5, 750.5 and 440.5, the centres of the
    // outermost black pixels.
    EXPECT_EQ((std::array{o.left(), o.top(), o.right(), o.bottom()}),
              (std::array{left + 0.5, top + 0.5, right + 0.5, bottom + 0.5}));
}

TEST(SvgCanvas, ClearForgetsTheDrawingAndSavingReportsFailure) {
    SvgCanvas svg(QSize(100, 80), QColor(Qt::white), QImage(), QGuiApplication::font());
    svg.point({1, 1}, kBlue);
    svg.lineTo({50, 50}, kBlue);
    svg.lineTo({1e30f, -1e30f}, kBlue);  // far away: cut, not passed on
    svg.clear();
    svg.circle({10, 10}, 2, kBlack);
    const SvgContent content = parse(svg.svg());
    // Nothing drawn before clear survives, not even the point and the lines that made a polyline.
    EXPECT_TRUE(content.polylines.empty());
    EXPECT_EQ(content.circles, 1);

    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    EXPECT_TRUE(svg.save(dir.filePath("plot.svg"), &error));
    // A path inside a directory that does not exist is expected to fail and to fill the error
    // text.
    EXPECT_FALSE(svg.save(dir.filePath("missing/plot.svg"), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace velmora

#endif  // VELMORA_HAS_QT_CANVAS
