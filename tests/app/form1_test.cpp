/*
 * Drives the main window through Qt Test the way a user would: showing it, clicking,
 * double-clicking, exposing, minimising and resizing it. Each test then checks the caption, the
 * analysis state, Text1's text and pixels of the window's picture. shownForm builds every window
 * on a random source with the fixed seed 7 and waits until it is exposed. openDirectory and
 * doubleClickFile reach a file through Dir1 and File1. Several tests redraw only the grid's label
 * texts, label boxes or markers onto a separate grey canvas of the picture's size and font. They
 * then compare those pixel positions with the window's picture to see what shows through the label
 * boxes.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>

#include "app/form1.h"
#include "data/reader.h"
#include "report/load_text.h"
#include "data/temp_dir.h"
#include "platform/image_canvas.h"
#include "plot/diagram.h"
#include "plot/grid.h"

namespace velmora {
namespace {

// A header line, then two blocks of four points separated by an empty line; the tests expect it to
// load as two processes with PointCount(2) == 4.
constexpr const char* kTwoBlocks = "time value\n0 1\n1 3\n2 2\n3 5\n\n0 10\n1 12\n2 9\n3 11\n";

// Masks off the alpha byte of both QRgb values, so only red, green and blue are compared; every
// pixel is visited, so the cost grows with width times height.
int countPixels(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

// The tests take pure blue as the fitted curves: zero such pixels before a fit, and more than 100
// after one.
int bluePixels(const Form1& form) { return countPixels(form.picture(), qRgb(0, 0, 255)); }

// Blue pixels in the part of the picture from `left` to `right` and `top` to `bottom`, inclusive.
int bluePixelsIn(const QImage& image, int left, int top, int right, int bottom) {
    // Both bounds are inclusive, so left == right scans a single column; the caller keeps the box
    // inside the image.
    int n = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) n += (image.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
    }
    return n;
}

// Walks the columns from the right edge leftwards and returns the first that holds any blue pixel,
// or -1 when the image has none.
int rightmostBlueColumn(const QImage& image) {
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0x0000FFu) return x;
    }
    return -1;
}

// What the window system sends when it wants content back: an expose, then the paint.
void expose(Form1& form) {
    // The expose goes to the native window handle, as the platform sends it, and not to the
    // widget; repaint() then paints at once, so the picture can be read straight after this
    // returns.
    QExposeEvent event(QRegion(form.rect()));
    QCoreApplication::sendEvent(form.windowHandle(), &event);
    form.repaint();
}

// Text1 as the reader's description puts it there (the box shows LF line ends).
QString shownDescription() {
    // descriptionText() uses CR LF line ends; after the replacement it can be compared directly
    // with shownText().
    return QString::fromStdString(descriptionText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::unique_ptr<Form1> shownForm() {
    // Seed 7 fixes the random data, so the starting picture and text are the same from one run to
    // the next.
    auto form = std::make_unique<Form1>(std::make_unique<Mt24RandomSource>(7));
    form->show();
    // A helper that returns a value cannot use ASSERT_*, so a window that never gets exposed is
    // only recorded and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
}

// Points the lists at `dir` the way a user would, by activating the directory.
void openDirectory(Form1& form, const std::filesystem::path& dir) {
    // Tests read File1's count straight after this call, with no turn of the event loop, so
    // setting the path has to fill the file list at once.
    form.dir1()->setPath(QString::fromStdString(dir.string()));
}

void doubleClickFile(Form1& form, const QString& name) {
    // Exactly one exact match is required; ASSERT in this void helper returns only from the
    // helper, and the caller's later checks then report the missing load.
    const auto items = form.file1()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    QWidget* viewport = form.file1()->viewport();
    const QPoint centre = form.file1()->visualItemRect(items.front()).center();
    // The single click selects the row first, then the double click activates it, in the order a
    // real double click sends its events.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre);
}

TEST(Window, StartsWithTheDemonstrationSet) {
    auto form = shownForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora - Random"));
    EXPECT_TRUE(form->text1()->toPlainText().startsWith(QStringLiteral("Программа Velmora")));
    // How many processes the random set has depends on the source, so only the range 1 to 3 is
    // checked.
    EXPECT_GE(form->state().ProcessCount, 1);
    EXPECT_LE(form->state().ProcessCount, 3);
    EXPECT_EQ(form->size(), QSize(751, 541));
    EXPECT_EQ(form->state().FrameLeft, 215);
    EXPECT_EQ(form->state().FrameBottom, 440);
    // Command2 to Command4 exist but start hidden; only the fit button is on show.
    for (int n = 2; n <= 4; ++n) EXPECT_FALSE(form->command(n)->isVisible()) << "Command" << n;
    EXPECT_TRUE(form->command(1)->isVisible());
    // The frame's border is drawn and its inside is white.
    EXPECT_EQ(form->picture().pixel(215, 0) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(form->picture().pixel(400, 220) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(Window, OnlyADoubleClickLoadsAFile) {
    const testing::TempDir dir;
    dir.write("data.txt", kTwoBlocks);
    auto form = shownForm();
    openDirectory(*form, dir.path());
    ASSERT_EQ(form->file1()->count(), 1);

    // A single click on the row only selects it: the caption must still name the random set.
    const auto item = form->file1()->item(0);
    QTest::mouseClick(form->file1()->viewport(), Qt::LeftButton, {},
                      form->file1()->visualItemRect(item).center());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora - Random"));

    doubleClickFile(*form, QStringLiteral("data.txt"));
    // The double-clicked load names the full path in the caption and gives kTwoBlocks' two
    // processes of four points.
    EXPECT_EQ(form->windowTitle().toStdString(), "Velmora - " + (dir.path() / "data.txt").string());
    EXPECT_EQ(form->state().ProcessCount, 2);
    EXPECT_EQ(form->state().PointCount(2), 4);
}

TEST(Window, FitCurvesStayThroughExposeRestoreAndResize) {
    auto form = shownForm();
    ASSERT_EQ(bluePixels(*form), 0);
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    // The fit is started by clicking Command1, as a user does, and its curves must appear.
    ASSERT_GT(bluePixels(*form), 100);
    const QString result = form->text1()->shownText();
    EXPECT_TRUE(result.startsWith(QStringLiteral("Частота общего колебания = "))) << result.toStdString();
    // After the formulas, how sure they are.
    EXPECT_TRUE(result.contains(QStringLiteral("\nСтандартные ошибки:\nЧастота ± "))) << result.toStdString();
    // FitB, the frequency the text reports as "Частота", is only required to be non-negative here,
    // since the data are random.
    EXPECT_GE(form->state().FitB, 0);

    // An expose, a restore from minimised and a resize each redraw the window, and every one of
    // them must keep the fitted curves.
    expose(*form);
    EXPECT_GT(bluePixels(*form), 100) << "after an expose";

    form->showMinimized();
    QApplication::processEvents();
    form->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->repaint();
    EXPECT_GT(bluePixels(*form), 100) << "after a restore";

    // Drawn on the new scales: the curves reach past where the old frame ended.
    form->resize(1000, 600);
    QApplication::processEvents();
    EXPECT_GT(bluePixels(*form), 100) << "after a resize";
    // The starting window is 751 pixels wide, so blue beyond column 900 can come only from curves
    // redrawn on the wider scales.
    EXPECT_GT(rightmostBlueColumn(form->picture()), 900);
    // A resize redraws the picture but must leave the result text exactly as it was.
    EXPECT_EQ(form->text1()->shownText(), result);
}

TEST(Window, ANewLoadClearsTheCurvesAndARefusedFitDoesNotBringThemBack) {
    // The second file differs from the first only in a constant first process, so the first file's
    // curve of process 2 would still lie inside its band.
    const testing::TempDir dir;
    // a.txt is the two-block file; b.txt keeps its second block and makes the first block
    // constant.
    dir.write("a.txt", kTwoBlocks);
    dir.write("b.txt", "0 5\n1 5\n2 5\n3 5\n\n0 10\n1 12\n2 9\n3 11\n");
    auto form = shownForm();
    openDirectory(*form, dir.path());
    doubleClickFile(*form, QStringLiteral("a.txt"));
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    ASSERT_GT(bluePixels(*form), 100);

    doubleClickFile(*form, QStringLiteral("b.txt"));
    // The load alone must remove the earlier file's curves, before any fit is tried.
    EXPECT_EQ(bluePixels(*form), 0) << "after the load";
    // With process 1 constant, the fit is refused and Text1 does not begin with the fit's
    // "Частота" line.
    QTest::mouseClick(form->command(1), Qt::LeftButton);  // refused: process 1 is constant
    ASSERT_FALSE(form->text1()->shownText().startsWith(QStringLiteral("Частота")));
    expose(*form);
    // Neither the refused fit nor the expose after it may bring back the curves of a.txt's fit.
    EXPECT_EQ(bluePixels(*form), 0) << "after the refused fit and an expose";
}

// The pixels `draw` gives `colour` on a canvas of the window's picture size and font, cleared to grey.
std::vector<QPoint> pixelsDrawn(const Form1& form, QRgb colour, const std::function<void(Canvas&)>& draw) {
    // Each call starts from a fresh grey canvas, so any white, black or blue pixel in the result
    // comes from `draw` alone. The picture's size and the application font make positions and text
    // shapes match the window's.
    ImageCanvas canvas(form.picture().size(), QColor(Qt::gray), QImage(), QGuiApplication::font());
    draw(canvas);
    std::vector<QPoint> pixels;
    for (int y = 0; y < canvas.image().height(); ++y)
        for (int x = 0; x < canvas.image().width(); ++x)
            if ((canvas.image().pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) pixels.emplace_back(x, y);
    return pixels;
}

// Passes on only the text to the canvas it wraps, measured in that canvas's font.
class TextOnly final : public Canvas {
public:
    // Holds a reference, so the wrapped canvas must outlive this object.
    explicit TextOnly(Canvas& canvas) : canvas_(canvas) {}
    // Measurements are forwarded so that labels are placed exactly as the real drawing places
    // them.
    [[nodiscard]] float textWidth(const std::string& text) const override { return canvas_.textWidth(text); }
    [[nodiscard]] float textHeight(const std::string& text) const override { return canvas_.textHeight(text); }

protected:
    // Every shape is dropped, so only the printed label texts reach the wrapped canvas.
    void doClear() override {}
    void doFillBox(PointF, PointF, Rgb) override {}
    void doBox(PointF, PointF, Rgb) override {}
    void doLine(PointF, PointF, Rgb) override {}
    void doPoint(PointF, Rgb) override {}
    void doCircle(PointF, float, Rgb) override {}
    // The wrapped canvas is moved to the text's corner first, so that its print() starts at the
    // same place the label would have.
    void doPrint(PointF topLeft, const std::string& text) override {
        canvas_.moveTo(topLeft);
        canvas_.print(text);
    }

private:
    Canvas& canvas_;
};

// The pixels of the grid's label texts alone, in the window's font.
std::vector<QPoint> labelTextPixels(const Form1& form) {
    // redrawGridLabels, going through TextOnly, prints just the label texts in black on the grey
    // canvas; the black pixels left are the digits' positions.
    return pixelsDrawn(form, qRgb(0, 0, 0), [&](Canvas& canvas) {
        TextOnly texts(canvas);
        redrawGridLabels(form.state(), texts);
    });
}

// How many of `pixels` the window's picture shows in `colour`.
int countShown(const Form1& form, const std::vector<QPoint>& pixels, QRgb colour) {
    // Only counts; callers compare the count with 0 to demand that none show, or with the list's
    // size to demand that all do.
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](QPoint at) {
        return (form.picture().pixel(at) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }));
}

TEST(Window, ObservationsShowThroughTheLabelBoxesAndTheLabelsStayReadable) {
    // Its first point, (0, 10.2), lies under the value label "10.05" of the first band.
    auto form = shownForm();
    // openFile loads the example directly, without the lists; ASSERT because every position below
    // depends on this file's layout.
    ASSERT_TRUE(form->openFile(QStringLiteral(VELMORA_EXAMPLES_DIR "/two_processes.txt")));
    const AnalysisState& s = form->state();
    // The white pixels MyGrid leaves on the grey canvas are taken as the label boxes.
    const auto boxes = pixelsDrawn(*form, qRgb(255, 255, 255), [&](Canvas& c) { MyGrid(s, c); });
    // Every observation's marker circle, in black, at the centres and radius the window uses.
    const auto markers = pixelsDrawn(*form, qRgb(0, 0, 0), [&](Canvas& c) {
        for (int p = 1; p <= s.ProcessCount; ++p)
            for (int k = 1; k <= s.PointCount(p); ++k) c.circle(markerCentre(s, p, k), kMarkerRadius, kBlack);
    });
    const auto texts = labelTextPixels(*form);
    const auto contains = [](const std::vector<QPoint>& pixels, QPoint at) {
        return std::find(pixels.begin(), pixels.end(), at) != pixels.end();
    };
    // Marker pixels in a label's box that its text leaves free.
    std::vector<QPoint> markersUnderLabels;
    // Marker pixels that fall inside a box but not under a digit: the places where the window has
    // to show a marker through a label box.
    std::copy_if(markers.begin(), markers.end(), std::back_inserter(markersUnderLabels),
                 [&](QPoint at) { return contains(boxes, at) && !contains(texts, at); });
    // Checks the premise of the test: with fewer such pixels, no marker lies under a label and the
    // checks below would prove nothing.
    ASSERT_GE(markersUnderLabels.size(), 6u) << "the case must put a marker under a label";
    ASSERT_GT(texts.size(), 100u);

    const auto check = [&](const char* after) {
        // A marker pixel shown white would mean a label box painted over it.
        EXPECT_EQ(countShown(*form, markers, qRgb(255, 255, 255)), 0) << "no marker pixel hidden " << after;
        // In grey there, so that no circle merges with the black digits beside it.
        EXPECT_EQ(countShown(*form, markersUnderLabels, qRgb(127, 127, 127)), static_cast<int>(markersUnderLabels.size()))
            << after;
        // Every digit pixel must stay black, whatever is drawn under it.
        EXPECT_EQ(countShown(*form, texts, qRgb(0, 0, 0)), static_cast<int>(texts.size())) << after;
    };
    check("after the load");
    expose(*form);
    check("after an expose");
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    // fitOnShow() confirms the fit was accepted, so the last two checks also cover a picture with
    // curves.
    ASSERT_TRUE(form->fitOnShow());
    check("after the fit");
    expose(*form);
    check("after an expose of the fit");
}

TEST(Window, CurvesShowThroughTheLabelBoxesUnderTheirText) {
    // One cosine over t = 0..20 peaking at t = 10: the curve's top runs through the middle time
    // label's box at the top of the frame.
    std::string cosine;
    // 21 samples at whole t; cos(π(t − 10)/10) is 1 at t = 10 and −1 at t = 0 and t = 20, so the
    // values run from 5 up to 15 and back.
    for (int t = 0; t <= 20; ++t)
        cosine += std::to_string(t) + " " + std::to_string(10 + 5 * std::cos(std::numbers::pi * (t - 10) / 10)) + "\n";
    const testing::TempDir dir;
    dir.write("cosine.txt", cosine);
    auto form = shownForm();
    openDirectory(*form, dir.path());
    doubleClickFile(*form, QStringLiteral("cosine.txt"));
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    ASSERT_GT(bluePixels(*form), 100);

    const AnalysisState& s = form->state();
    // Two floored quarters of the plot's width from PlotLeft: with PlotLeft 220 and PlotRight 740,
    // floor(520 / 4) = 130, so the line is at 480.
    const int middleLine = static_cast<int>(s.PlotLeft + 2 * std::floor((s.PlotRight - s.PlotLeft) / 4));
    const int top = static_cast<int>(s.BandTop(1));
    const auto texts = labelTextPixels(*form);
    // The expose at the end of each pass makes the second pass check the picture as redrawn after
    // an expose.
    for (const char* after : {"after the fit", "after an expose"}) {
        // Inside the label's box: a few columns either side of its line, below the frame's border.
        EXPECT_GT(bluePixelsIn(form->picture(), middleLine - 3, top + 2, middleLine + 3, top + 9), 0) << after;
        EXPECT_EQ(countShown(*form, texts, qRgb(0, 0, 0)), static_cast<int>(texts.size())) << after;
        expose(*form);
    }
}

TEST(Window, ConstantDataRefusesTheFitAndKeepsThePicture) {
    const testing::TempDir dir;
    // Three equal values leave process 1 with no spread, so the fit is refused.
    dir.write("flat.txt", "0 5\n1 5\n2 5\n");
    auto form = shownForm();
    openDirectory(*form, dir.path());
    doubleClickFile(*form, QStringLiteral("flat.txt"));
    const QImage before = form->picture();
    const double fitB = form->state().FitB;
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    // The refused fit must leave the picture and FitB exactly as they were, pixel for pixel and
    // bit for bit.
    EXPECT_EQ(form->picture(), before);
    EXPECT_EQ(form->state().FitB, fitB);
    EXPECT_FALSE(form->text1()->toPlainText().startsWith(QStringLiteral("Частота")));
}

TEST(Window, KeepsItsMinimumSizeAndWidensOnlyThePlot) {
    auto form = shownForm();
    // The window system is told the minimum, so a drag of the window's corner stops there instead of
    // relying on a correction that a window manager may refuse.
    const int outerMinimum = static_cast<int>(std::ceil(5678.0 * form->logicalDpiX() / 1440.0));
    // The minimum size of the window handle covers only the client area, so the frame's decoration
    // is taken off the outer minimum.
    const QSize decoration = form->frameGeometry().size() - form->size();
    EXPECT_EQ(form->windowHandle()->minimumSize(),
              QSize(outerMinimum - decoration.width(), outerMinimum - decoration.height()));

    form->resize(200, 150);
    QApplication::processEvents();
    // The outer size (with the window frame, if the platform has one) is what the minimum holds for.
    const QSize outer = form->frameGeometry().size();
    // These checks use 15 units to a pixel, that is 96 DPI: 379 × 15 = 5685 ≥ 5678, while 378 × 15
    // = 5670 < 5678, so the window stops at the minimum and not above it.
    EXPECT_GE(outer.width() * 15, 5678);
    EXPECT_GE(outer.height() * 15, 5678);
    EXPECT_LT((outer.width() - 1) * 15, 5678);

    // At 541 pixels high, widening to 1000 must leave the lists at 205 wide and Text1 at 95 high.
    // FrameRight moves to 999 and Text1 spans from x = 215 to it.
    form->resize(1000, 541);
    QApplication::processEvents();
    EXPECT_EQ(form->dir1()->width(), 205);
    EXPECT_EQ(form->file1()->width(), 205);
    EXPECT_EQ(form->state().FrameRight, 999);
    EXPECT_EQ(form->text1()->width(), 999 - 215);
    EXPECT_EQ(form->text1()->height(), 95);
}

TEST(Window, ChangingTheDirectoryRefreshesOnlyTheFileList) {
    const testing::TempDir dir;
    dir.write("a.txt", kTwoBlocks);
    // b.TXT is listed and c.csv is not, so File1 matches the .txt suffix in any letter case and
    // nothing else.
    dir.write("b.TXT", kTwoBlocks);
    dir.write("c.csv", kTwoBlocks);
    auto form = shownForm();
    const QImage before = form->picture();
    const QString caption = form->windowTitle();
    openDirectory(*form, dir.path());
    EXPECT_EQ(form->file1()->count(), 2);
    EXPECT_EQ(form->state().DataDir, dir.path().string());
    // The directory change clears DataFile, while the caption and picture still show what was
    // loaded before.
    EXPECT_EQ(form->state().DataFile, "");
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->picture(), before);
}

TEST(Window, PickingADriveReturnsToTheStartUpDrive) {
    const testing::TempDir dir;
    auto form = shownForm();
    const QString startDrive = form->drive1()->drive();
    openDirectory(*form, dir.path());
    // A drive that does not exist is refused. The list returns to its starting drive, and Dir1 and
    // DataDir move to that drive's current directory.
    form->drive1()->setDrive(QStringLiteral("/velmora-no-such-drive"));
    EXPECT_EQ(form->drive1()->drive(), startDrive);
    EXPECT_EQ(form->dir1()->path(), DriveList::currentDirectoryOf(startDrive));
    EXPECT_EQ(form->state().DataDir, form->dir1()->path().toStdString());
}

TEST(Window, EveryErrorPatternLoadSaysWhyAndTheFitIsRefused) {
    const testing::TempDir dir;
    dir.write("gone.txt", kTwoBlocks);
    dir.write("words.txt", "no numbers here\n");
    dir.write("empty.txt", "");
    dir.write("one.txt", "25.5\n");
    auto form = shownForm();
    openDirectory(*form, dir.path());
    // Removed after openDirectory, so File1 still lists it and the double click reaches the reader
    // with a file that has gone.
    std::filesystem::remove(dir.path() / "gone.txt");  // removed after it was listed

    for (const char* name : {"gone.txt", "words.txt", "empty.txt", "one.txt"}) {
        SCOPED_TRACE(name);
        doubleClickFile(*form, QString::fromLatin1(name));
        // Each failed load gives the "Error" caption and falls back to one process of 100 points.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora - Error"));
        EXPECT_EQ(form->state().ProcessCount, 1);
        EXPECT_EQ(form->state().PointCount(1), 100);
        // The reason is the first thing a user sees, in the window's language; the description follows.
        const QString text = form->text1()->shownText();
        ASSERT_TRUE(text.endsWith(QStringLiteral("\n\n") + shownDescription())) << text.toStdString();
        // section(…, 0, 0) is everything before the first line feed, so `reason` is the first line
        // of the text.
        const QString reason = text.section(QLatin1Char('\n'), 0, 0);
        EXPECT_FALSE(reason.trimmed().isEmpty()) << "no reason before the description";
        EXPECT_EQ(text, reason + QStringLiteral("\n\n") + shownDescription());
        // A Cyrillic letter shows the reason is written in the window's Russian.
        EXPECT_TRUE(reason.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")))) << reason.toStdString();

        const QImage before = form->picture();
        const double fitB = form->state().FitB;
        const double fitM = form->state().FitM(1);
        QTest::mouseClick(form->command(1), Qt::LeftButton);
        const QString refusal = form->text1()->shownText();
        // The fit's refusal repeats the load's reason and writes no formula. Picture, FitB,
        // FitM(1) and the process count must all stay as they were.
        EXPECT_TRUE(refusal.contains(reason)) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("sin("))) << refusal.toStdString();
        EXPECT_EQ(form->picture(), before);
        EXPECT_EQ(form->state().FitB, fitB);
        EXPECT_EQ(form->state().FitM(1), fitM);
        EXPECT_EQ(form->state().ProcessCount, 1);
    }
}

TEST(Window, EnterLoadsOnlyASelectedFile) {
    const testing::TempDir dir;
    dir.write("data.txt", kTwoBlocks);
    auto form = shownForm();
    openDirectory(*form, dir.path());
    FileList& list = *form->file1();
    const QPoint centre = list.visualItemRect(list.item(0)).center();
    // The click selects the only row; Return then loads it, the same as a double click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::keyClick(&list, Qt::Key_Return);
    const QString loaded = QString::fromStdString("Velmora - " + (dir.path() / "data.txt").string());
    ASSERT_EQ(form->windowTitle(), loaded);
    const QImage picture = form->picture();

    // Ctrl+click takes the selection away; Enter then has nothing to load.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, centre);
    ASSERT_TRUE(list.fileName().isEmpty());
    // Both Return and the keypad's Enter are tried; neither may reload or redraw anything.
    QTest::keyClick(&list, Qt::Key_Return);
    QTest::keyClick(&list, Qt::Key_Enter);
    EXPECT_EQ(form->windowTitle(), loaded);
    EXPECT_EQ(form->state().ProcessCount, 2);
    EXPECT_EQ(form->state().PointCount(2), 4);
    EXPECT_EQ(form->picture(), picture);
}

TEST(Window, ListsEntersAndLoadsDirectoriesAndFilesWhoseNamesAreNotValidText) {
    const testing::TempDir dir;
    // The 0xFF byte cannot occur in UTF-8. The checks below compare with native() bytes, so the
    // names must reach the state unchanged.
    const std::filesystem::path bad = dir.path() / "dir\xFF" "bad";  // not valid UTF-8
    std::filesystem::create_directory(bad);
    const std::string latin1 = "caf\xE9.txt";  // "café" in Latin-1: not valid UTF-8
    std::ofstream(bad / latin1) << kTwoBlocks;
    std::ofstream(bad / "plain.txt") << "0 1\n1 2\n";
    auto form = shownForm();
    openDirectory(*form, dir.path());

    // Dir1 lists the directory below its path and enters it as a user does, by activating it.
    DirectoryList& directories = *form->dir1();
    // The last row is expected to be the new subdirectory; the assert checks that its text starts
    // with "dir".
    QListWidgetItem* entry = directories.item(directories.count() - 1);
    ASSERT_TRUE(entry->text().trimmed().startsWith(QStringLiteral("dir"))) << entry->text().toStdString();
    // Emitting itemActivated enters the directory the same way a double click or Enter on the row
    // does.
    emit directories.itemActivated(entry);
    EXPECT_EQ(directories.fileSystemPath(), bad);
    EXPECT_EQ(form->state().DataDir, bad.native());
    ASSERT_EQ(form->file1()->count(), 2);

    FileList& list = *form->file1();
    const QPoint centre = list.visualItemRect(list.item(0)).center();  // sorted: "caf?.txt" first
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
    // DataFile holds the Latin-1 bytes exactly as written to disk, not a name converted from text.
    EXPECT_EQ(form->state().DataFile, latin1);
    EXPECT_NE(form->windowTitle(), QStringLiteral("Velmora - Error"));
    EXPECT_EQ(form->state().ProcessCount, 2);
    EXPECT_EQ(form->state().PointCount(2), 4);
}

TEST(Window, Text1BreaksLinesOnlyAtSpacesAndCopiesTheTextAsGiven) {
    auto form = shownForm();
    SpaceWrappedText& text = *form->text1();
    // The formula line has no spaces inside its sin terms and is wider than the box, so any wrap
    // must fall between terms.
    const QString result = QStringLiteral(
        "Частота общего колебания = 0.314159265358979, период = 20.0000000000000\n"
        " 1)  1.99999483067254+2.52183741920563*sin(0.314159265358979*t+1.57079632679489)"
        "+0.000000000000001*sin(0.314159265358979*t+1.57079632679489)\n"
        "каких-либо -1.304 10.05");
    text.showText(result);
    int lines = 0;
    for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
        text.document()->documentLayout()->blockBoundingRect(block);  // lays the block out
        const QTextLayout* layout = block.layout();
        ASSERT_GE(layout->lineCount(), 1);
        lines += layout->lineCount();
        // Every line after a block's first must start just after a space, so no number or term is
        // ever cut in two.
        for (int i = 1; i < layout->lineCount(); ++i) {
            const int start = layout->lineAt(i).textStart();
            EXPECT_TRUE(block.text().at(start - 1).isSpace())
                << "a line breaks inside \"" << block.text().mid(std::max(start - 8, 0), 16).toStdString() << "\"";
        }
    }
    // More laid-out lines than blocks shows at least one wrap happened; otherwise the check above
    // would pass without testing anything.
    EXPECT_GT(lines, text.document()->blockCount()) << "the text should be wider than the box";

    // shownText() and the clipboard copy must both give the text as set, without the wrap's line
    // breaks.
    EXPECT_EQ(text.shownText(), result);
    text.selectAll();
    text.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), result);
}

// Raises the context menu of `target` and returns its action texts; `act` runs on the open menu
// before it is closed. Works whether the menu pops up or runs its own event loop.
QStringList contextMenuTitles(QWidget& target, const std::function<void(QMenu&)>& act = {}) {
    // The zero-delay timer is meant to fire while the menu is open, inside the menu's own loop or
    // in processEvents below. It reads the popup and closes it. It writes into `titles` by
    // reference, so it must run before this returns.
    QStringList titles;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup open, `titles` stays empty, as it does for a widget with no context menu.
        if (menu == nullptr) return;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) titles << action->text();
        if (act) act(*menu);
        menu->close();
    });
    const QPoint at = target.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
    QCoreApplication::sendEvent(&target, &event);
    QApplication::processEvents();
    return titles;
}

TEST(Window, TooltipAndMenusOfText1AreRussian) {
    auto form = shownForm();
    EXPECT_EQ(form->command(1)->toolTip(), QStringLiteral("Подобрать функции по загруженным наблюдениям"));

    SpaceWrappedText& text = *form->text1();
    bool copyEnabled = true;
    const QStringList textMenu = contextMenuTitles(*text.viewport(), [&](QMenu& menu) {
        // The first action is Copy, which must be disabled with nothing selected; the last, Select
        // all, is triggered before the menu closes.
        copyEnabled = menu.actions().front()->isEnabled();
        menu.actions().back()->trigger();
    });
    EXPECT_EQ(textMenu, (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
    EXPECT_FALSE(copyEnabled) << "nothing was selected to copy";
    // characterCount() includes the document's final paragraph separator, hence the −1: the
    // selection covers the whole text.
    EXPECT_EQ(text.textCursor().selectedText().size(), text.document()->characterCount() - 1);

    // The scroll bar's menu is Qt's own, so Cyrillic in each entry shows that Qt's built-in
    // strings are translated too.
    const QStringList barMenu = contextMenuTitles(*text.verticalScrollBar());
    EXPECT_FALSE(barMenu.isEmpty());
    for (const QString& title : barMenu) {
        EXPECT_TRUE(std::any_of(title.begin(), title.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
            << title.toStdString();
    }
}

}  // namespace
}  // namespace velmora
