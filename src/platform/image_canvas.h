#pragma once

// The canvas the window shows and the command-line tool saves: a QImage of the client area's size.
// Every pixel is set here, without antialiasing and with a one-pixel pen, so the picture follows the
// plot geometry exactly; coordinates are rounded to the nearest whole pixel, halves upward (toward
// +infinity), the same way for every operation. Drawing outside the image is clipped.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

#include "plot/canvas.h"

namespace velmora {

// Makes the compiled-in pictures (":/background.png" and the button pictures) available.
void initPictureResources();

// The background picture: black where it draws, white meaning transparent.
QImage backgroundPicture();

// The client area's background colour, as the platform's palette gives it for a window.
QColor windowBackgroundColour();

class ImageCanvas final : public Canvas {
public:
    // A canvas of `size` pixels, cleared with `background` and then the black pixels of `picture`
    // at the top-left corner. Text uses `font` (the platform's default when omitted).
    ImageCanvas(QSize size, QColor background, QImage picture, QFont font);
    // The client area as the window draws it: its background colour and background picture.
    explicit ImageCanvas(QSize size);

    [[nodiscard]] const QImage& image() const { return image_; }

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
    void plot(long long x, long long y, QRgb colour);
    void fillRows(long long left, long long top, long long right, long long bottom, QRgb colour);

    QImage image_;
    QColor background_;
    QImage picture_;  // one bit deep: where it is black the picture draws
    QFont font_;
};

}  // namespace velmora
