#pragma once

// A canvas that becomes an SVG picture: the same client-area size, background colour, background
// picture and text font as ImageCanvas, so the picture matches the window's. Lines and circles stay
// vectors at the exact coordinates of the drawing calls (a run of connected lines in one colour is
// one polyline); boxes, points and text are placed on whole pixels as ImageCanvas places them.
//
// The drawing is recorded and turned into SVG on demand, so a clear simply forgets it.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <string>
#include <variant>
#include <vector>

#include "plot/canvas.h"

namespace velmora {

class SvgCanvas final : public Canvas {
public:
    // A canvas of `size` pixels on `background` with the black pixels of `picture` at the top-left
    // corner. Text uses `font`.
    SvgCanvas(QSize size, QColor background, QImage picture, QFont font);
    // The client area as the window draws it: its background colour, picture and font.
    explicit SvgCanvas(QSize size);

    // The SVG document of what has been drawn since the last clear.
    [[nodiscard]] QByteArray svg() const;

    // Writes svg() to path in full or not at all. On failure returns false and, when `error` is given,
    // says why.
    bool save(const QString& path, QString* error = nullptr) const;

    [[nodiscard]] float textWidth(const std::string& text) const override;
    [[nodiscard]] float textHeight(const std::string& text) const override;

protected:
    void doClear() override;
    void doFillBox(PointF first, PointF second, Rgb colour) override;
    void doBox(PointF first, PointF second, Rgb colour) override;
    void doLine(PointF from, PointF to, Rgb colour) override;
    void doPoint(PointF at, Rgb colour) override;
    void doCircle(PointF centre, float radius, Rgb colour) override;
    void doPrint(PointF topLeft, const std::string& text) override;

private:
    struct Fill {
        std::vector<QRectF> rects;  // points in a row of one colour share one element
        QColor colour;
    };
    struct Outline {
        QRectF rect;
        QColor colour;
    };
    struct Polyline {
        std::vector<QPointF> points;
        QColor colour;
    };
    struct Circle {
        QPointF centre;
        double radius;
        QColor colour;
    };
    struct Text {
        QPointF baseline;
        QString text;
    };
    using Shape = std::variant<Fill, Outline, Polyline, Circle, Text>;

    QSize size_;
    QColor background_;
    QImage picture_;  // black where the background picture draws, transparent elsewhere
    QFont font_;
    std::vector<Shape> shapes_;
    bool lineContinues_ = false;  // the last shape is a polyline the next connected line may extend
    bool pointsContinue_ = false;  // the last shape holds points the next point may join
};

}  // namespace velmora
