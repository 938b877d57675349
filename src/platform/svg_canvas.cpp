/*
 * Records every drawing call as a shape in shapes_ and produces SVG only when svg() runs, by
 * replaying the shapes through a QPainter on a QSvgGenerator that writes into a memory buffer.
 * Connected lines of one colour that follow each other merge into one polyline, and consecutive
 * points of one colour merge into one Fill. Two flags guide this merging, and every other
 * operation resets them. The painter is shifted by half a pixel so that whole-pixel coordinates
 * fall on pixel centres, as in ImageCanvas. save hands the finished document to writeWholeFile.
 */
#include "platform/svg_canvas.h"

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/clip.h"
#include "platform/image_canvas.h"
#include "platform/whole_file.h"

namespace velmora {

namespace {

// Far beyond any client area; the painter never sees larger coordinates.
constexpr double kLimit = 16777216.0;  // 2^24

// The whole pixel a coordinate falls on, halves upward, as ImageCanvas rounds.
double toPixel(double v) { return std::floor(std::clamp(v, -kLimit, kLimit) + 0.5); }

QColor toQColor(Rgb colour) { return QColor(colour.r, colour.g, colour.b); }

// The pixels from one corner to the other, both included, as a rectangle in pixel-centre
// coordinates (the painter is shifted by half a pixel, so pixel i spans i - 0.5 .. i + 0.5).
QRectF pixelSpan(PointF first, PointF second) {
    // Example: corners (2.4, 3.6) and (0.5, 1) round to columns 1..2 and rows 1..4. That gives the
    // rectangle (0.5, 0.5)–(2.5, 4.5), which after the half-pixel shift covers exactly those
    // pixels.
    const double left = std::min(toPixel(first.x), toPixel(second.x));
    const double right = std::max(toPixel(first.x), toPixel(second.x));
    const double top = std::min(toPixel(first.y), toPixel(second.y));
    const double bottom = std::max(toPixel(first.y), toPixel(second.y));
    return QRectF(QPointF(left - 0.5, top - 0.5), QPointF(right + 0.5, bottom + 0.5));
}

// Lines with such an end are clipped, while circles and text at such a point are dropped.
bool far(PointF p) { return std::fabs(p.x) > kLimit || std::fabs(p.y) > kLimit; }

// The background picture's black pixels on a transparent ground, as ImageCanvas lets them show.
QImage blackPixelsOf(const QImage& picture) {
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Same test as ImageCanvas::doClear: at least half opaque and a grey value below 128
            // becomes opaque black, and everything else becomes fully transparent so the
            // background colour shows.
            const bool black = qAlpha(row[x]) >= 128 && qGray(row[x]) < 128;
            row[x] = black ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0);
        }
    }
    return argb;
}

// A font of fixed pixel size measures and draws the same on the screen and in the SVG, whatever
// resolution each assumes.
QFont inPixels(QFont font) {
    // QFontInfo reports the pixel size the font actually resolves to. Fixing that size makes
    // textWidth and the SVG text agree.
    font.setPixelSize(QFontInfo(font).pixelSize());
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// QSvgGenerator gives the document's size in millimetres; at 96 dots per inch one picture pixel is
// one CSS pixel, so the size is written as exactly that many px.
QByteArray withPixelSize(QByteArray svg, QSize size) {
    const qsizetype start = svg.indexOf("<svg");
    const qsizetype end = start < 0 ? -1 : svg.indexOf('>', start);
    // Only the first <svg tag is rewritten, up to but not including its '>'. Without such a tag
    // the bytes come back unchanged.
    if (end < 0) return svg;
    QByteArray tag = svg.mid(start, end - start);
    const auto setAttribute = [&tag](const QByteArray& name, int pixels) {
        // The leading space stops the search from matching an attribute whose name merely ends in
        // the given one. An attribute that is missing or unterminated is left alone.
        const QByteArray opening = " " + name + "=\"";
        const qsizetype from = tag.indexOf(opening);
        if (from < 0) return;
        const qsizetype valueStart = from + opening.size();
        const qsizetype valueEnd = tag.indexOf('"', valueStart);
        if (valueEnd < 0) return;
        // For a 640 × 480 canvas the tag ends up with width="640px" height="480px", whatever the
        // generator wrote there.
        tag.replace(valueStart, valueEnd - valueStart, QByteArray::number(pixels) + "px");
    };
    setAttribute("width", size.width());
    setAttribute("height", size.height());
    // The tag's length may have changed, so the whole old span from start to end is replaced.
    svg.replace(start, end - start, tag);
    return svg;
}

QPen onePixelPen(const QColor& colour) {
    QPen pen(colour);
    pen.setWidthF(1);
    // A square cap extends each end by half the width, so a line between pixel centres fully
    // covers its end pixels, as ImageCanvas includes both ends. The miter join keeps outline
    // corners square.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

SvgCanvas::SvgCanvas(QSize size, QColor background, QImage picture, QFont font)
    : size_(size.expandedTo(QSize(1, 1))),
      background_(std::move(background)),
      picture_(blackPixelsOf(picture)),
      font_(inPixels(std::move(font))) {}

SvgCanvas::SvgCanvas(QSize size)
    : SvgCanvas(size, windowBackgroundColour(), backgroundPicture(), QGuiApplication::font()) {}

float SvgCanvas::textWidth(const std::string& text) const {
    return static_cast<float>(QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text)));
}

float SvgCanvas::textHeight(const std::string&) const { return static_cast<float>(QFontMetrics(font_).height()); }

void SvgCanvas::doClear() {
    shapes_.clear();
    // Each flag may be true only while the last shape is the kind it claims. doLine and doPoint
    // call std::get on shapes_.back(), which throws std::bad_variant_access for another
    // alternative.
    lineContinues_ = pointsContinue_ = false;
}

void SvgCanvas::doFillBox(PointF first, PointF second, Rgb colour) {
    shapes_.emplace_back(Fill{{pixelSpan(first, second)}, toQColor(colour)});
    // Resetting pointsContinue_ here keeps a later point from joining this box's Fill.
    lineContinues_ = pointsContinue_ = false;
}

void SvgCanvas::doBox(PointF first, PointF second, Rgb colour) {
    // The outline runs through the centres of the edge pixels.
    const QRectF span = pixelSpan(first, second);
    // With the one-pixel pen, this stroke covers exactly the edge pixels that ImageCanvas's four
    // runs fill.
    shapes_.emplace_back(Outline{span.adjusted(0.5, 0.5, -0.5, -0.5), toQColor(colour)});
    lineContinues_ = pointsContinue_ = false;
}

void SvgCanvas::doLine(PointF from, PointF to, Rgb colour) {
    const QColor c = toQColor(colour);
    if (far(from) || far(to)) {
        double x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
        // A segment wholly outside the square records nothing. A clipped one is stored alone and
        // ends any chain.
        if (clipToSquare(x0, y0, x1, y1, kLimit)) shapes_.emplace_back(Polyline{{{x0, y0}, {x1, y1}}, c});
        lineContinues_ = pointsContinue_ = false;
        return;
    }
    // Line ends keep the exact drawing coordinates, without rounding.
    const QPointF start(from.x, from.y);
    const QPointF end(to.x, to.y);
    if (lineContinues_) {
        auto& last = std::get<Polyline>(shapes_.back());
        // Canvas::lineTo starts each line at the previous end, so lineTo(a) then lineTo(b) in one
        // colour become a single polyline through the current point, a and b. A new colour, or a
        // jump made by moveTo, starts another polyline.
        if (last.colour == c && last.points.back() == start) {
            last.points.push_back(end);
            return;
        }
    }
    shapes_.emplace_back(Polyline{{start, end}, c});
    lineContinues_ = true;
    pointsContinue_ = false;
}

void SvgCanvas::doPoint(PointF at, Rgb colour) {
    const QColor c = toQColor(colour);
    // A point ends any line chain but keeps a run of points open.
    lineContinues_ = false;
    if (pointsContinue_) {
        auto& last = std::get<Fill>(shapes_.back());
        // Points of one colour join the same Fill even when they lie far apart, and svg() draws
        // all its rectangles in one call.
        if (last.colour == c) {
            last.rects.push_back(pixelSpan(at, at));
            return;
        }
    }
    shapes_.emplace_back(Fill{{pixelSpan(at, at)}, c});
    pointsContinue_ = true;
}

void SvgCanvas::doCircle(PointF centre, float radius, Rgb colour) {
    // The negated comparison also rejects a NaN radius. The circle keeps its exact centre, and a
    // negative radius is drawn at its magnitude.
    if (far(centre) || !(std::fabs(radius) <= kLimit)) return;
    shapes_.emplace_back(Circle{QPointF(centre.x, centre.y), std::fabs(radius), toQColor(colour)});
    lineContinues_ = pointsContinue_ = false;
}

void SvgCanvas::doPrint(PointF topLeft, const std::string& text) {
    if (far(topLeft)) return;
    const double ascent = QFontMetrics(font_).ascent();
    // Rounded as in ImageCanvas::doPrint. The -0.5 undoes the painter's half-pixel shift so the
    // corner lands on a pixel corner, and the ascent turns the top edge into the baseline that
    // drawText expects.
    shapes_.emplace_back(Text{QPointF(toPixel(topLeft.x) - 0.5, toPixel(topLeft.y) - 0.5 + ascent),
                              QString::fromStdString(text)});
    lineContinues_ = pointsContinue_ = false;
}

QByteArray SvgCanvas::svg() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // At 96 dots per inch a pixel of the picture is a CSS pixel: viewers show it at the window's size.
    generator.setResolution(96);
    generator.setSize(size_);
    generator.setViewBox(QRect(QPoint(0, 0), size_));
    generator.setTitle(QStringLiteral("Velmora"));

    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The background and picture are painted before the translation, on the whole-pixel grid; only
    // the recorded shapes are shifted.
    painter.fillRect(QRect(QPoint(0, 0), size_), background_);
    painter.drawImage(QPoint(0, 0), picture_);
    painter.translate(0.5, 0.5);
    painter.setFont(font_);

    // The branch is chosen per alternative at compile time. The last branch handles Text, drawn in
    // black with the font set above.
    const auto draw = [&painter](const auto& shape) {
        using T = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<T, Fill>) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(shape.colour);
            painter.drawRects(shape.rects.data(), static_cast<int>(shape.rects.size()));
        } else if constexpr (std::is_same_v<T, Outline>) {
            painter.setPen(onePixelPen(shape.colour));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(shape.rect);
        } else if constexpr (std::is_same_v<T, Polyline>) {
            painter.setPen(onePixelPen(shape.colour));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(shape.points.data(), static_cast<int>(shape.points.size()));
        } else if constexpr (std::is_same_v<T, Circle>) {
            painter.setPen(onePixelPen(shape.colour));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(shape.centre, shape.radius, shape.radius);
        } else {
            painter.setPen(QColor(0, 0, 0));
            painter.drawText(shape.baseline, shape.text);
        }
    };
    for (const Shape& shape : shapes_) std::visit(draw, shape);
    // Ending the painter completes the document in the buffer before the bytes are read.
    painter.end();
    return withPixelSize(bytes, size_);
}

bool SvgCanvas::save(const QString& path, QString* error) const { return writeWholeFile(path, svg(), error); }

}  // namespace velmora
