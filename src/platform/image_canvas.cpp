/*
 * Draws into a 32-bit QImage pixel by pixel. Each drawing operation rounds its coordinates with
 * toPixel, then writes through plot (single pixels) or fillRows (rectangular runs), and both drop
 * whatever falls outside the image. doClear repaints the background colour and the picture's dark
 * pixels, and the constructor calls it, so a new canvas starts cleared. Lines are clipped to a
 * large square and then walked along their longer axis with exact integer rounding. Only text goes
 * through QPainter, with both kinds of antialiasing off.
 */
#include "platform/image_canvas.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/clip.h"

// Resources compiled into a static library must be registered by name, outside any namespace.
static void registerPictureResources() { Q_INIT_RESOURCE(resources); }

namespace velmora {

namespace {

// Far beyond any client area, yet small enough that products of two coordinates fit in 64 bits.
constexpr double kExactLimit = 16777216.0;  // 2^24
// toPixel clamps to this before rounding, so the conversion to long long always receives a value
// in range; plot and fillRows then clip to the image.
constexpr double kClampLimit = 1e12;
// doPrint drops text whose rounded corner lies farther out than this, which keeps the int
// conversion plus the font's ascent well inside int.
constexpr long long kTextLimit = 1 << 24;

// Halves go upward: 2.5 gives 3 and -2.5 gives -2.
long long toPixel(double v) {
    return static_cast<long long>(std::floor(std::clamp(v, -kClampLimit, kClampLimit) + 0.5));
}

QRgb toQRgb(Rgb colour) { return qRgb(colour.r, colour.g, colour.b); }

// n / d rounded to the nearest whole number, halves upward; d != 0.
long long roundedDivision(long long n, long long d) {
    // A negative divisor is moved into the numerator, so the rounding below only has to handle d >
    // 0.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // The result is floor((2n + d) / 2d), that is floor(n/d + 1/2). C++ division truncates toward
    // zero, so a negative numerator takes the negated-ceiling form. Example n = -3, d = 2: twice =
    // -4, twiceD = 4, and the result is -((4 + 3) / 4) = -1, which is -1.5 rounded upward.
    const long long twice = 2 * n + d;
    const long long twiceD = 2 * d;
    return twice >= 0 ? twice / twiceD : -((-twice + twiceD - 1) / twiceD);
}

}  // namespace

// Registers the compiled-in resources so that ":/" paths resolve; backgroundPicture calls this
// before every load.
void initPictureResources() { registerPictureResources(); }

QImage backgroundPicture() {
    initPictureResources();
    // A QImage constructed from a path that cannot be loaded is null, and doClear then copies no
    // picture pixels.
    return QImage(QStringLiteral(":/background.png"));
}

QColor windowBackgroundColour() { return QGuiApplication::palette().color(QPalette::Window); }

ImageCanvas::ImageCanvas(QSize size, QColor background, QImage picture, QFont font)
    : image_(size, QImage::Format_RGB32),
      background_(std::move(background)),
      picture_(picture.convertToFormat(QImage::Format_ARGB32)),
      font_(std::move(font)) {
    font_.setStyleStrategy(QFont::NoAntialias);
    // The class is final, so this virtual call reaches ImageCanvas::doClear, and the new image
    // starts with its background and picture rather than uninitialised pixels.
    doClear();
}

ImageCanvas::ImageCanvas(QSize size)
    : ImageCanvas(size, windowBackgroundColour(), backgroundPicture(), QGuiApplication::font()) {}

float ImageCanvas::textWidth(const std::string& text) const {
    return static_cast<float>(QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text)));
}

// The font's line height, the same for every text.
float ImageCanvas::textHeight(const std::string&) const {
    return static_cast<float>(QFontMetrics(font_).height());
}

void ImageCanvas::plot(long long x, long long y, QRgb colour) {
    // Negative and oversized coordinates are dropped here. The row is then written as QRgb words,
    // which matches the RGB32 format.
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)))[x] = colour;
}

void ImageCanvas::fillRows(long long left, long long top, long long right, long long bottom, QRgb colour) {
    // Corners may arrive in either order. After sorting and clamping, an empty range means the run
    // lies wholly outside. Example: in a 100-pixel-wide image, left -5 and right 3 fill columns
    // 0..3.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min<long long>(right, image_.width() - 1);
    bottom = std::min<long long>(bottom, image_.height() - 1);
    if (left > right || top > bottom) return;  // wholly outside the image
    for (long long y = top; y <= bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)));
        std::fill(row + left, row + right + 1, colour);
    }
}

void ImageCanvas::doClear() {
    if (image_.isNull()) return;
    image_.fill(background_);
    // Only the overlap of picture and image is copied, starting at the top-left corner.
    const int width = std::min(image_.width(), picture_.width());
    const int height = std::min(image_.height(), picture_.height());
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < height; ++y) {
        const QRgb* source = reinterpret_cast<const QRgb*>(picture_.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // White, and anything see-through, lets the background colour show.
            if (qAlpha(source[x]) >= 128 && qGray(source[x]) < 128) plot(x, y, black);
        }
    }
}

void ImageCanvas::doFillBox(PointF first, PointF second, Rgb colour) {
    // Both corners are included, so a box from (1, 1) to (3, 2) fills 3 × 2 pixels.
    fillRows(toPixel(first.x), toPixel(first.y), toPixel(second.x), toPixel(second.y), toQRgb(colour));
}

void ImageCanvas::doBox(PointF first, PointF second, Rgb colour) {
    const long long x0 = toPixel(first.x);
    const long long y0 = toPixel(first.y);
    const long long x1 = toPixel(second.x);
    const long long y1 = toPixel(second.y);
    const QRgb c = toQRgb(colour);
    // Four runs one pixel thick, one per edge. The corners are written twice, and fillRows's
    // sorting makes the corner order irrelevant.
    fillRows(x0, y0, x1, y0, c);
    fillRows(x0, y1, x1, y1, c);
    fillRows(x0, y0, x0, y1, c);
    fillRows(x1, y0, x1, y1, c);
}

// Both ends included; one pixel per column (or per row, for steep lines), each on the pixel nearest
// the exact line through the rounded ends. Only the part inside the image is walked.
void ImageCanvas::doLine(PointF from, PointF to, Rgb colour) {
    double fx = from.x;
    double fy = from.y;
    double tx = to.x;
    double ty = to.y;
    // Only segments that reach beyond kExactLimit are clipped. Afterwards the differences stay
    // below 2^25, so (x - x0) * dy below fits in 64 bits.
    const bool far = std::max({std::fabs(fx), std::fabs(fy), std::fabs(tx), std::fabs(ty)}) > kExactLimit;
    if (far && !clipToSquare(fx, fy, tx, ty, kExactLimit)) return;

    const long long x0 = toPixel(fx);
    const long long y0 = toPixel(fy);
    const long long x1 = toPixel(tx);
    const long long y1 = toPixel(ty);
    const long long dx = x1 - x0;
    const long long dy = y1 - y0;
    const QRgb c = toQRgb(colour);
    if (dx == 0 && dy == 0) {
        plot(x0, y0, c);
        return;
    }
    // Ties walk along x. Only columns (or rows) inside the image are visited, and plot drops the
    // rest. Example (0, 0) to (4, 1): y = roundedDivision(x, 4) gives 0, 0, 1, 1, 1 for x = 0..4,
    // because 2/4 rounds upward.
    if (std::llabs(dx) >= std::llabs(dy)) {
        const long long first = std::max(std::min(x0, x1), 0LL);
        const long long last = std::min<long long>(std::max(x0, x1), image_.width() - 1);
        for (long long x = first; x <= last; ++x) plot(x, y0 + roundedDivision((x - x0) * dy, dx), c);
    } else {
        const long long first = std::max(std::min(y0, y1), 0LL);
        const long long last = std::min<long long>(std::max(y0, y1), image_.height() - 1);
        for (long long y = first; y <= last; ++y) plot(x0 + roundedDivision((y - y0) * dx, dy), y, c);
    }
}

void ImageCanvas::doPoint(PointF at, Rgb colour) { plot(toPixel(at.x), toPixel(at.y), toQRgb(colour)); }

// Midpoint circle around the rounded centre: radius 2 gives a ring of 12 pixels, open at the
// corners of its 5 x 5 square and in the middle.
void ImageCanvas::doCircle(PointF centre, float radius, Rgb colour) {
    const long long cx = toPixel(centre.x);
    const long long cy = toPixel(centre.y);
    // The radius is rounded like a coordinate, and its sign is ignored.
    const long long r = toPixel(std::fabs(radius));
    const QRgb c = toQRgb(colour);
    // Bounds both the loop and the decision arithmetic; a larger circle draws nothing.
    if (r > kExactLimit) return;
    long long x = 0;
    long long y = r;
    long long decision = 1 - r;
    // x rises by one each step, y drops when decision is non-negative, and the loop stops once x
    // passes y. Where the mirrored positions coincide (on the axes), the pixel is simply written
    // again.
    while (x <= y) {
        const std::pair<long long, long long> octants[] = {{x, y}, {y, x}, {-x, y}, {-y, x},
                                                           {x, -y}, {y, -x}, {-x, -y}, {-y, -x}};
        for (const auto& [ox, oy] : octants) plot(cx + ox, cy + oy, c);
        ++x;
        if (decision < 0) {
            decision += 2 * x + 1;
        } else {
            --y;
            decision += 2 * (x - y) + 1;
        }
    }
}

void ImageCanvas::doPrint(PointF topLeft, const std::string& text) {
    const long long x = toPixel(topLeft.x);
    const long long y = toPixel(topLeft.y);
    if (image_.isNull() || std::llabs(x) > kTextLimit || std::llabs(y) > kTextLimit) return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font_);
    painter.setPen(QColor(0, 0, 0));
    const QFontMetrics metrics(font_);
    // drawText takes a baseline, so adding the ascent puts the text's top edge on the rounded y.
    // The painter finishes when it is destroyed at the end of this call.
    painter.drawText(QPoint(static_cast<int>(x), static_cast<int>(y) + metrics.ascent()),
                     QString::fromStdString(text));
}

}  // namespace velmora
