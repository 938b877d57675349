#include <gtest/gtest.h>

#include <QApplication>
#include <QExposeEvent>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/form1.h"
#include "data/temp_dir.h"

namespace velmora {
namespace {

class WindowEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "velmora_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const windowEnvironment =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);  // gtest owns and deletes it

constexpr const char* kTwoBlocks = "time value\n0 1\n1 3\n2 2\n3 5\n\n0 10\n1 12\n2 9\n3 11\n";

int countPixels(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

std::unique_ptr<Form1> shownForm() {
    auto form = std::make_unique<Form1>(std::make_unique<Mt24RandomSource>(7));
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
}

// Points the lists at `dir` the way a user would, by activating the directory.
void openDirectory(Form1& form, const std::filesystem::path& dir) {
    form.dir1()->setPath(QString::fromStdString(dir.string()));
}

void doubleClickFile(Form1& form, const QString& name) {
    const auto items = form.file1()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    QWidget* viewport = form.file1()->viewport();
    const QPoint centre = form.file1()->visualItemRect(items.front()).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre);
}

TEST(Window, StartsWithTheDemonstrationSet) {
    auto form = shownForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora - Random"));
    EXPECT_TRUE(form->text1()->toPlainText().startsWith(QStringLiteral("Программа Velmora")));
    EXPECT_GE(form->state().ProcessCount, 1);
    EXPECT_LE(form->state().ProcessCount, 3);
    EXPECT_EQ(form->size(), QSize(751, 541));
    EXPECT_EQ(form->state().FrameLeft, 215);
    EXPECT_EQ(form->state().FrameBottom, 440);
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

    const auto item = form->file1()->item(0);
    QTest::mouseClick(form->file1()->viewport(), Qt::LeftButton, {},
                      form->file1()->visualItemRect(item).center());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora - Random"));

    doubleClickFile(*form, QStringLiteral("data.txt"));
    EXPECT_EQ(form->windowTitle().toStdString(), "Velmora - " + (dir.path() / "data.txt").string());
    EXPECT_EQ(form->state().ProcessCount, 2);
    EXPECT_EQ(form->state().PointCount(2), 4);
}

TEST(Window, FitDrawsCurvesThatTheNextResizeRemovesButKeepsTheText) {
    auto form = shownForm();
    ASSERT_EQ(countPixels(form->picture(), qRgb(0, 0, 255)), 0);
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    EXPECT_GT(countPixels(form->picture(), qRgb(0, 0, 255)), 100);
    const QString result = form->text1()->toPlainText();
    EXPECT_TRUE(result.startsWith(QStringLiteral("Частота общего колебания = "))) << result.toStdString();
    EXPECT_GE(form->state().FitB, 0);

    form->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(countPixels(form->picture(), qRgb(0, 0, 255)), 0);
    EXPECT_EQ(form->text1()->toPlainText(), result);
}

TEST(Window, UncoveringTheWindowRedrawsWithoutTheCurves) {
    auto form = shownForm();
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    ASSERT_GT(countPixels(form->picture(), qRgb(0, 0, 255)), 100);
    const QString result = form->text1()->toPlainText();

    QExposeEvent expose(QRegion(form->rect()));
    QCoreApplication::sendEvent(form->windowHandle(), &expose);
    form->repaint();
    EXPECT_EQ(countPixels(form->picture(), qRgb(0, 0, 255)), 0);
    EXPECT_EQ(form->text1()->toPlainText(), result);
}

TEST(Window, ConstantDataRefusesTheFitAndKeepsThePicture) {
    const testing::TempDir dir;
    dir.write("flat.txt", "0 5\n1 5\n2 5\n");
    auto form = shownForm();
    openDirectory(*form, dir.path());
    doubleClickFile(*form, QStringLiteral("flat.txt"));
    const QImage before = form->picture();
    const double fitB = form->state().FitB;
    QTest::mouseClick(form->command(1), Qt::LeftButton);
    EXPECT_EQ(form->picture(), before);
    EXPECT_EQ(form->state().FitB, fitB);
    EXPECT_FALSE(form->text1()->toPlainText().startsWith(QStringLiteral("Частота")));
}

TEST(Window, KeepsItsMinimumSizeAndWidensOnlyThePlot) {
    auto form = shownForm();
    form->resize(200, 150);
    QApplication::processEvents();
    // The outer size (with the window frame, if the platform has one) is what the minimum holds for.
    const QSize outer = form->frameGeometry().size();
    EXPECT_GE(outer.width() * 15, 5678);
    EXPECT_GE(outer.height() * 15, 5678);
    EXPECT_LT((outer.width() - 1) * 15, 5678);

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
    dir.write("b.TXT", kTwoBlocks);
    dir.write("c.csv", kTwoBlocks);
    auto form = shownForm();
    const QImage before = form->picture();
    const QString caption = form->windowTitle();
    openDirectory(*form, dir.path());
    EXPECT_EQ(form->file1()->count(), 2);
    EXPECT_EQ(form->state().DataDir, dir.path().string());
    EXPECT_EQ(form->state().DataFile, "");
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->picture(), before);
}

TEST(Window, PickingADriveReturnsToTheStartUpDrive) {
    const testing::TempDir dir;
    auto form = shownForm();
    const QString startDrive = form->drive1()->drive();
    openDirectory(*form, dir.path());
    form->drive1()->setDrive(QStringLiteral("/velmora-no-such-drive"));
    EXPECT_EQ(form->drive1()->drive(), startDrive);
    EXPECT_EQ(form->dir1()->path(), DriveList::currentDirectoryOf(startDrive));
    EXPECT_EQ(form->state().DataDir, form->dir1()->path().toStdString());
}

TEST(Window, UnusableFilesGiveTheErrorPatternAndAReason) {
    const testing::TempDir dir;
    dir.write("gone.txt", kTwoBlocks);
    dir.write("words.txt", "no numbers here\n");
    auto form = shownForm();
    openDirectory(*form, dir.path());
    std::filesystem::remove(dir.path() / "gone.txt");  // removed after it was listed

    for (const char* name : {"gone.txt", "words.txt"}) {
        doubleClickFile(*form, QString::fromLatin1(name));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora - Error")) << name;
        EXPECT_EQ(form->state().ProcessCount, 1);
        EXPECT_EQ(form->state().PointCount(1), 100);
    }
    // A file without numbers needs no reason line; one that cannot be read does.
    const QString words = form->text1()->toPlainText();
    doubleClickFile(*form, QStringLiteral("gone.txt"));
    EXPECT_GT(form->text1()->toPlainText().size(), words.size());
}

}  // namespace
}  // namespace velmora
