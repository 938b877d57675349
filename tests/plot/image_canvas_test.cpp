// Pixel checks of the Qt canvas and of whole plots drawn on it. Built only where the Qt canvas is.
#ifdef VELMORA_HAS_QT_CANVAS

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "platform/image_canvas.h"
#include "plot/curve.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"
#include "plot_state.h"

namespace velmora {
namespace {

// Fonts and the canvas need a GUI application; one for the whole test program, offscreen.
class GuiEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QGuiApplication::instance() == nullptr) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "plot_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);  // gtest owns and deletes it

const QColor kBackground(212, 208, 200);

QRgb rgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

ImageCanvas plainCanvas(int width, int height) {
    return ImageCanvas(QSize(width, height), kBackground, QImage(), QGuiApplication::font());
}

std::set<std::pair<int, int>> pixelsOf(const QImage& image, QRgb colour) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) out.insert({x, y});
    return out;
}

TEST(ImageCanvas, ClearShowsTheBackgroundColourUnderTheBlackOfThePicture) {
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(1, 0, qRgb(0, 0, 0));
    ImageCanvas canvas(QSize(6, 3), kBackground, picture, QGuiApplication::font());
    canvas.point({4, 2}, kBlue);
    canvas.clear();
    const QImage& image = canvas.image();
    EXPECT_EQ(image.size(), QSize(6, 3));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(pixelsOf(image, kBackground.rgb()).size(), 17u);
    EXPECT_EQ(canvas.currentPoint(), (PointF{0, 0}));

    const QImage shipped = backgroundPicture();
    EXPECT_EQ(shipped.size(), QSize(753, 567));
}

TEST(ImageCanvas, DrawsWholePixelsWithAOnePixelPen) {
    ImageCanvas canvas = plainCanvas(20, 20);
    canvas.fillBox({2.4f, 2.5f}, {5.6f, 4.49f}, kWhite);  // rounds to columns 2..6, rows 3..4
    EXPECT_EQ(pixelsOf(canvas.image(), rgb(kWhite)),
              (std::set<std::pair<int, int>>{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3},
                                             {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}));

    ImageCanvas ring = plainCanvas(20, 20);
    ring.circle({10.2f, 9.8f}, 2, kBlack);
    EXPECT_EQ(pixelsOf(ring.image(), rgb(kBlack)),
              (std::set<std::pair<int, int>>{{8, 9}, {8, 10}, {8, 11}, {12, 9}, {12, 10}, {12, 11},
                                             {9, 8}, {10, 8}, {11, 8}, {9, 12}, {10, 12}, {11, 12}}));

    ImageCanvas line = plainCanvas(20, 20);
    line.point({1, 1}, kBlue);
    line.lineTo({7, 4}, kBlue);  // one pixel per column, both ends included
    const auto blue = pixelsOf(line.image(), rgb(kBlue));
    EXPECT_EQ(blue.size(), 7u);
    EXPECT_TRUE(blue.count({1, 1}) && blue.count({7, 4}));

    // Lines far outside the image are clipped, not walked.
    ImageCanvas far = plainCanvas(20, 20);
    far.point({5, 5}, kBlue);
    far.lineTo({5, 1e30f}, kBlue);
    far.lineTo({-3e38f, 3e38f}, kBlue);
    EXPECT_EQ(pixelsOf(far.image(), rgb(kBlue)).size(), 15u);

    // Boxes and circles wholly or partly outside touch only the pixels inside.
    ImageCanvas outside = plainCanvas(20, 20);
    outside.fillBox({25, 3}, {40, 8}, kWhite);
    outside.box({-10, -10}, {30, 40}, kWhite);
    outside.fillBox({-5, 30}, {3, 22}, kWhite);
    outside.circle({-3, 10}, 2, kWhite);
    outside.circle({1e20f, -1e20f}, 2, kWhite);
    EXPECT_TRUE(pixelsOf(outside.image(), rgb(kWhite)).empty());
}

TEST(ImageCanvas, TextIsBlackInsideItsMeasuredBox) {
    ImageCanvas canvas = plainCanvas(120, 40);
    const std::string text = " 12.75";
    const int width = static_cast<int>(canvas.textWidth(text));
    const int height = static_cast<int>(canvas.textHeight(text));
    ASSERT_GT(width, 10);
    ASSERT_GT(height, 5);
    canvas.fillBox({static_cast<float>(10 + width), static_cast<float>(10 + height)}, {10, 10}, kWhite);
    canvas.print(text);
    const auto black = pixelsOf(canvas.image(), rgb(kBlack));
    ASSERT_FALSE(black.empty());
    for (const auto& [x, y] : black) {
        EXPECT_GE(x, 10);
        EXPECT_LE(x, 10 + width);
        EXPECT_GE(y, 10);
        EXPECT_LE(y, 10 + height);
    }
}

// The window's plot after a fit: frame, grid, observations, curves, on the created client size.
TEST(ImageCanvas, RendersThePlotGeometry) {
    AnalysisState s = testing::stateWith({215, 750, 440}, {{{0, 0}, {5, 1}, {10, 0.5}}, {{0, 2}, {10, 4}}});
    s.FitM(1) = 0.5;
    s.FitA(1) = 0.5;
    s.FitB = 0.6;
    s.FitC(1) = 0;
    s.FitM(2) = 3;
    s.FitA(2) = 1;
    s.FitC(2) = 1;
    ImageCanvas canvas = plainCanvas(751, 541);
    MyFrame(s, canvas);
    MyDiagram(s, canvas);  // computes the scales the grid uses
    MyFrame(s, canvas);
    MyGrid(s, canvas);
    MyDiagram(s, canvas);
    MyGraph(s, canvas);
    const QImage& image = canvas.image();
    const QRgb black = rgb(kBlack);

    // Border and the inner band boundary (y = 220) are black; the left column shows the background.
    for (const auto& [x, y] : {std::pair{215, 300}, {750, 300}, {400, 0}, {400, 440}, {400, 220}, {215, 0}})
        EXPECT_EQ(image.pixel(x, y), black) << x << "," << y;
    EXPECT_EQ(image.pixel(100, 300), kBackground.rgb());
    EXPECT_EQ(image.pixel(400, 500), kBackground.rgb());
    EXPECT_EQ(image.pixel(216, 441), kBackground.rgb());
    EXPECT_EQ(image.pixel(300, 300), rgb(kWhite));

    // Grid: gx = 133, vertical lines at x = 348, 481, 614 with dots every 3 rows from the band top;
    // the second band starts at 220, its horizontal lines at 275, 330, 385.
    EXPECT_EQ(image.pixel(481, 102), rgb(kGrey));
    EXPECT_EQ(image.pixel(481, 103), rgb(kWhite));
    EXPECT_EQ(image.pixel(614, 220 + 3 * 20), rgb(kGrey));
    EXPECT_EQ(image.pixel(215 + 3 * 100, 330), rgb(kGrey));
    EXPECT_EQ(image.pixel(215 + 3 * 100 + 1, 330), rgb(kWhite));

    // Marker of the first point of process 1 (t = 0, value 0): ring around (220, 215).
    EXPECT_EQ(image.pixel(218, 215), black);
    EXPECT_EQ(image.pixel(220, 213), black);
    EXPECT_EQ(image.pixel(220, 215), rgb(kWhite));

    // Curves: one blue pixel in every column the samples reach, in their own bands.
    const auto blue = pixelsOf(image, rgb(kBlue));
    std::set<int> columns;
    for (const auto& [x, y] : blue) columns.insert(x);
    for (int x = 221; x <= 744; ++x) EXPECT_TRUE(columns.count(x)) << x;
    EXPECT_FALSE(columns.count(219));
    const double y0 = s.YOffset(1) - s.YScale(1) * 0.5;  // process 1 at t = 0
    EXPECT_TRUE(blue.count({220, static_cast<int>(std::floor(y0 + 0.5))}));
}

// Extreme data and fits: every operation finishes quickly, draws inside the image and keeps the
// frame intact.
TEST(ImageCanvas, ExtremeStatesNeitherCrashNorHang) {
    const double huge = 1e308;
    const testing::Points cases[] = {
        {{-huge, -huge}, {huge, huge}},      // ranges overflow to infinity
        {{3e9, 3e9}, {3e9, 3e9}},            // equal data beyond 2^30
        {{0, 1}, {1e-300, 2}},               // a time range of almost nothing
        {{-1e15, -5e-324}, {1e15, 5e-324}},  // huge times, subnormal values
    };
    for (const testing::Points& points : cases) {
        AnalysisState s = testing::stateWith({215, 750, 440}, {points, points});
        for (int p = 1; p <= 2; ++p) {
            s.FitM(p) = p == 1 ? 1e300 : std::nan("");
            s.FitA(p) = 1e300;
            s.FitC(p) = 0;
        }
        s.FitB = 1e300;
        ImageCanvas canvas = plainCanvas(751, 541);
        MyFrame(s, canvas);
        MyDiagram(s, canvas);
        MyGrid(s, canvas);
        MyGraph(s, canvas);
        EXPECT_EQ(canvas.image().pixel(215, 300), rgb(kBlack)) << points[0].first;
        EXPECT_EQ(canvas.image().pixel(750, 300), rgb(kBlack)) << points[0].first;
    }
}

}  // namespace
}  // namespace velmora

#endif  // VELMORA_HAS_QT_CANVAS
