/*
 * Exercises the window's actions through a shown Form1: open, drop, saving the picture and the
 * result, copying, the phase plot and the periodogram. It also covers reading whole files, adding
 * and removing a frequency, and the about box. AnsweringChooser answers the file dialogs instead
 * of a person. shownWindow hands it to the window's actions and keeps a raw pointer to it, so a
 * test sets the answer and the filter before it triggers an action. takeMessages reads and closes
 * the message boxes the window opened; tests use it both to count reports and to assert that there
 * were none. Data files are written into temporary directories: sinusoids for fits and
 * periodograms, blocks of a given size for large loads, and a table with per-point errors for
 * weighted fits.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <filesystem>
#include <memory>
#include <string>

#include "app/file_chooser.h"
#include "app/form1.h"
#include "app/periodogram_dialog.h"
#include "app/window_actions.h"
#include "app/window_language.h"
#include "data/temp_dir.h"
#include "fit/multi_frequency.h"
#include "fit/periodogram.h"
#include "fit/significance.h"
#include "report/result_text.h"
#include "plot/scales.h"
#include "report/number_text.h"

namespace velmora {
namespace {

// Two blocks separated by an empty line, which load as two processes of four points.
constexpr const char* kTwoBlocks = "time value\n0 1\n1 3\n2 2\n3 5\n\n0 10\n1 12\n2 9\n3 11\n";

// Two processes on one frequency, 0.7, sampled once per time unit.
std::string twoSinusoids() {
    // 30 samples per block at t = 0..29; std::to_string writes each double with six decimals, and
    // the empty line after each block starts the next process.
    std::string text;
    for (int block = 0; block < 2; ++block) {
        for (int t = 0; t < 30; ++t) {
            // The two blocks differ in level, amplitude and phase but share the frequency 0.7,
            // which the periodogram test expects its first minimum to be near.
            const double value = block == 0 ? 5 + 2 * std::sin(0.7 * t + 0.3) : 10 + 3 * std::sin(0.7 * t + 1);
            text += std::to_string(t) + " " + std::to_string(value) + "\n";
        }
        text += "\n";
    }
    return text;
}

// Answers the file dialogs as a user would, and remembers what they asked.
class AnsweringChooser final : public FileChooser {
public:
    // A test sets `answer` (and optionally `filterChosen`) before it triggers an action; `asked`
    // keeps growing across dialogs until the test reads it.
    QString answer;
    QString filterChosen;  // empty: the dialog's first filter stays selected
    QStringList asked;     // titles and filters of every dialog

    // Returns `answer` whatever the title or filters; visibleTexts passes an empty answer to
    // record a dialog's strings without opening or saving anything.
    QString fileToOpen(QWidget*, const QString& title, const QString&, const QString& filters) override {
        asked << title << filters;
        return answer;
    }
    QString fileToSave(QWidget*, const QString& title, const QString&, const QString& filters,
                       QString& chosenFilter) override {
        asked << title << filters;
        // When no filter is set, chosenFilter is left as the window passed it, so the window's own
        // default stays selected.
        if (!filterChosen.isEmpty()) chosenFilter = filterChosen;
        return answer;
    }
};

// Owns the form; `chooser` points into the window actions, which own the chooser after shownWindow
// moves it there, so it lives exactly as long as `form`.
struct Window {
    std::unique_ptr<Form1> form;
    AnsweringChooser* chooser = nullptr;

    WindowActions& actions() const { return *form->windowActions(); }
    void fit() const { QTest::mouseClick(form->command(1), Qt::LeftButton); }
    // Triggers `action` with the file dialog answering `answer` (and leaving `filter` selected).
    void triggerAnswering(QAction* action, const QString& answer, const QString& filter = {}) const {
        // Answer and filter are overwritten on every call, so an earlier call's filter never
        // carries over.
        chooser->answer = answer;
        chooser->filterChosen = filter;
        action->trigger();
    }
};

Window shownWindow() {
    Window window{std::make_unique<Form1>(std::make_unique<Mt24RandomSource>(7)), nullptr};
    auto chooser = std::make_unique<AnsweringChooser>();
    window.chooser = chooser.get();
    // The chooser is handed over before the window is shown, so every dialog in a test goes to it.
    window.form->windowActions()->setFileChooser(std::move(chooser));
    window.form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.form.get()));
    return window;
}

// Takes an image, not a form, so the same count works for the periodogram dialog's picture too.
int bluePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
    return n;
}

QString qPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The message boxes the window has open; closes them.
QStringList takeMessages(Form1& form) {
    // Every box found is both counted and closed; tests call this after each action they expect to
    // report, to see one message or none.
    QStringList texts;
    for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
        texts << box->text();
        box->close();
    }
    QApplication::processEvents();
    return texts;
}

// The drag enter is checked first; if the window refuses it, ASSERT returns from this helper only
// and no drop is sent.
void dropUrl(Form1& form, const QUrl& url) {
    QMimeData data;
    data.setUrls({url});
    const QPoint at = form.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "a local file may be dropped on the window";
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
}

void dropFile(Form1& form, const QString& path) { dropUrl(form, QUrl::fromLocalFile(path)); }

// Raises the context menu at `at` of `target` and returns its action texts ("-" for a separator).
QStringList contextMenuAt(QWidget& target, QPoint at) {
    // Separators are recorded as "-" so a test can check how the menu's entries are grouped.
    QStringList titles;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
    QCoreApplication::sendEvent(&target, &event);
    QApplication::processEvents();
    return titles;
}

TEST(WindowActions, OpenAndDropLoadAsADoubleClickAndMoveTheListsToTheFile) {
    const testing::TempDir dir;
    const auto file = dir.write("data.txt", kTwoBlocks);
    const QString expectedCaption = QStringLiteral("Velmora - ") + qPath(file);

    // The unary + turns each captureless lambda into a function pointer, so both can go into one
    // initializer list.
    const auto viaOpen = [](const Window& w, const QString& path) { w.triggerAnswering(w.actions().openAction(), path); };
    const auto viaDrop = [](const Window& w, const QString& path) { dropFile(*w.form, path); };
    for (const auto& load : {+viaOpen, +viaDrop}) {
        const Window w = shownWindow();
        load(w, qPath(file));
        EXPECT_EQ(w.form->windowTitle(), expectedCaption);
        EXPECT_EQ(w.form->state().ProcessCount, 2);
        // After the load, Dir1, File1 and Drive1 point at the file's directory, name and drive,
        // just as if the user had picked the file there.
        EXPECT_EQ(w.form->dir1()->path(), qPath(dir.path()));
        EXPECT_EQ(w.form->file1()->fileName(), QStringLiteral("data.txt"));
        EXPECT_EQ(w.form->drive1()->drive(), DriveList::driveOf(qPath(dir.path())));
        // Text1 still shows the program's description, and no message box appeared.
        EXPECT_TRUE(w.form->text1()->shownText().startsWith(QStringLiteral("Программа Velmora")));
        EXPECT_TRUE(takeMessages(*w.form).isEmpty());
    }

    // A table loads from its directory though File1 does not list it; its header names the processes.
    const auto csv = dir.write("data.CSV", "t,north,south\n0,1,10\n1,3,12\n2,2,NA\n3,5,11\n");
    for (const auto& load : {+viaOpen, +viaDrop}) {
        const Window w = shownWindow();
        load(w, qPath(csv));
        EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Velmora - ") + qPath(csv));
        ASSERT_EQ(w.form->state().ProcessCount, 2);
        EXPECT_EQ(w.form->state().ProcessName(2), "south");
        EXPECT_EQ(w.form->state().PointCount(2), 3);
        EXPECT_EQ(w.form->dir1()->path(), qPath(dir.path()));
        EXPECT_TRUE(takeMessages(*w.form).isEmpty());
    }

    // What is neither an observation file nor a table is not loaded, and the user is told; nothing
    // moves.
    const auto other = dir.write("data.dat", kTwoBlocks);
    const Window w = shownWindow();
    const QString startDirectory = w.form->dir1()->path();
    for (const auto& path : {other, dir.path() / "missing.txt", dir.path()}) {
        viaOpen(w, qPath(path));
        EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Velmora - Random")) << path;
        EXPECT_EQ(w.form->dir1()->path(), startDirectory) << path;
        EXPECT_EQ(takeMessages(*w.form).size(), 1) << path;
    }
}

TEST(WindowActions, ANameThatIsNotValidTextOpensFromTheCommandLineAndByDrop) {
    const testing::TempDir dir;
    const auto file = dir.write("bad\xFFname.txt", kTwoBlocks);  // not valid UTF-8

    // The program hands its argument's bytes to the window; a drop brings them percent-encoded.
    const auto viaArgument = [](const Window& w, const std::filesystem::path& path) { return w.form->openFile(path); };
    const auto viaDrop = [](const Window& w, const std::filesystem::path& path) {
        // toPercentEncoding leaves '/' alone and percent-encodes the 0xFF byte; fromEncoded keeps
        // that encoding, and the window must decode it back to the native name.
        dropUrl(*w.form, QUrl::fromEncoded("file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/")));
        return true;
    };
    for (const auto& load : {+viaArgument, +viaDrop}) {
        const Window w = shownWindow();
        EXPECT_TRUE(load(w, file));
        // DataFile and DataDir must equal the native bytes, not a name converted through text.
        EXPECT_EQ(w.form->state().DataFile, file.filename().native());
        EXPECT_EQ(w.form->state().DataDir, dir.path().native());
        EXPECT_EQ(w.form->state().ProcessCount, 2);
        EXPECT_TRUE(takeMessages(*w.form).isEmpty());
    }
}

TEST(WindowActions, SavePictureWritesWhatIsShownAsPngOrSvg) {
    const testing::TempDir dir;
    const Window w = shownWindow();
    w.fit();
    QAction* save = w.actions().savePictureAction();

    // The plot alone, its frame and what it holds, at the size shown: not the background picture
    // left of it nor the band below it.
    const AnalysisState& s = w.form->state();
    // The frame's corners are inclusive pixels, so QRect(topLeft, bottomRight) is FrameRight −
    // FrameLeft + 1 wide.
    const QRect frame(QPoint(static_cast<int>(s.FrameLeft), static_cast<int>(s.FrameTop)),
                      QPoint(static_cast<int>(s.FrameRight), static_cast<int>(s.FrameBottom)));
    // Premise: the frame starts well right of the picture's left edge and ends above its bottom. A
    // save of the whole picture would therefore fail the size check below.
    ASSERT_GT(frame.left(), 100);
    ASSERT_LT(frame.bottom(), w.form->picture().height() - 50);

    // The suffix follows the filter left selected when the name has none.
    w.triggerAnswering(save, qPath(dir.path() / "plot"));
    const QImage png(qPath(dir.path() / "plot.png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), frame.size());
    // Both sides are converted to RGB32, so a difference in alpha or pixel format does not count;
    // only the drawn colours must match.
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32),
              w.form->picture().copy(frame).convertToFormat(QImage::Format_RGB32));

    w.triggerAnswering(save, qPath(dir.path() / "vector"), QStringLiteral("SVG (*.svg)"));
    QFile svg(qPath(dir.path() / "vector.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray document = svg.readAll();
    QSvgRenderer renderer(document);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(frame.size())));
    EXPECT_TRUE(document.toLower().contains("#0000ff")) << "the fitted curves are on show, in blue";
    // The SVG is rendered onto red, so a corner left unpainted would show red instead of dark.
    // Dark corners mean the frame's black border lies on the picture's edges.
    QImage rendered(frame.size(), QImage::Format_RGB32);
    rendered.fill(Qt::red);
    QPainter painter(&rendered);
    renderer.render(&painter);
    painter.end();
    EXPECT_LT(qGray(rendered.pixel(0, 0)), 64) << "the frame's black corner at the picture's";
    EXPECT_LT(qGray(rendered.pixel(frame.width() - 1, frame.height() - 1)), 64);

    // A name with a known suffix keeps it whatever the filter.
    w.triggerAnswering(save, qPath(dir.path() / "named.png"), QStringLiteral("SVG (*.svg)"));
    EXPECT_FALSE(QImage(qPath(dir.path() / "named.png")).isNull());

    // A place that cannot be written is reported, not passed over.
    w.triggerAnswering(save, qPath(dir.path() / "no-such-directory" / "plot.png"));
    EXPECT_EQ(takeMessages(*w.form).size(), 1);
}

// Files may grow to `bytes` at most while it lives; a write beyond fails instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so a write past the limit fails with EFBIG instead of ending the
    // process. The previous handler and limit are saved for the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit changes, so the destructor can raise it again up to the unchanged
        // hard limit.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is restored before the handler, so no write in between can raise SIGXFSZ with
        // the default action back in place.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Copies are deleted, since two objects would each restore the limit and the handler.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST(WindowActions, AFailedSaveLeavesTheExistingFileWhole) {
    const testing::TempDir dir;
    const Window w = shownWindow();
    w.fit();
    const std::string kept = "an earlier save, to be kept\n";
    for (const char* name : {"keep.png", "keep.svg", "keep.json", "keep.csv"}) {
        const auto path = dir.write(name, kept);
        // Names ending in "g" are the pictures (png, svg); json and csv are results.
        const bool picture = QString::fromLatin1(name).endsWith(QStringLiteral("g"));
        bool saved = true;
        {
            // The kept text is 28 bytes, so the limit is 38 bytes, and it is lifted at the end of
            // this scope before the file is read back.
            const FileSizeLimit limit(kept.size() + 10);  // every save here is larger
            saved = picture ? w.actions().savePictureTo(qPath(path)) : w.actions().saveResultTo(qPath(path));
        }
        EXPECT_FALSE(saved) << name;
        std::ifstream in(path, std::ios::binary);
        // The earlier content must survive byte for byte: a failed save may not truncate or
        // replace the target.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept) << name;
        EXPECT_EQ(takeMessages(*w.form).size(), 1) << name;
        std::error_code ignored;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path(), ignored), {}), 1) << "no file left behind";
        // Removing the file keeps the next name's count of directory entries at one.
        std::filesystem::remove(path);
    }
}

TEST(WindowActions, SaveResultOnlyAfterAFitAsJsonOrCsv) {
    const testing::TempDir dir;
    const Window w = shownWindow();
    QAction* save = w.actions().saveResultAction();
    EXPECT_FALSE(save->isEnabled()) << "no fit yet";
    // saveResultTo is called directly, bypassing the disabled action, and it must still refuse and
    // write nothing before a fit.
    EXPECT_FALSE(w.actions().saveResultTo(qPath(dir.path() / "early.json")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "early.json"));

    w.fit();
    ASSERT_TRUE(save->isEnabled());
    w.triggerAnswering(save, qPath(dir.path() / "fit"));
    QFile jsonFile(qPath(dir.path() / "fit.json"));
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(jsonFile.readAll()).object();
    EXPECT_EQ(json.value(QStringLiteral("B")).toDouble(), w.form->state().FitB);
    EXPECT_EQ(json.value(QStringLiteral("source")).toString(), QStringLiteral("random"));
    EXPECT_EQ(json.value(QStringLiteral("processes")).toArray().size(), w.form->state().ProcessCount);
    // The text box's CR LF become LF in the document, as in the command-line tool's JSON.
    std::string textWithLineFeeds = w.form->resultOfTheFit();
    // Erasing the CR of each CR LF turns them into LF; the NE check then shows the text did hold
    // CR LF, so the comparison really tests the conversion.
    for (std::size_t at; (at = textWithLineFeeds.find("\r\n")) != std::string::npos;) textWithLineFeeds.erase(at, 1);
    EXPECT_NE(w.form->resultOfTheFit(), textWithLineFeeds);
    EXPECT_EQ(json.value(QStringLiteral("text")).toString().toStdString(), textWithLineFeeds);

    w.triggerAnswering(save, qPath(dir.path() / "fit"), QStringLiteral("CSV (*.csv)"));
    QFile csvFile(qPath(dir.path() / "fit.csv"));
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // trimmed() drops the final line end so no empty row is counted; there is one header row plus
    // one row per observed point.
    const QList<QByteArray> rows = csvFile.readAll().trimmed().split('\n');
    int points = 0;
    for (int p = 1; p <= w.form->state().ProcessCount; ++p) points += w.form->state().PointCount(p);
    EXPECT_EQ(rows.front(), QByteArray("process,time,observed,fitted,residual"));
    EXPECT_EQ(rows.size(), points + 1);

    // A new load leaves no fit to save.
    const auto data = dir.write("data.txt", kTwoBlocks);
    // Loading the file again clears the fit, and saving the result is disabled until the next fit.
    ASSERT_TRUE(w.form->openFile(qPath(data)));
    EXPECT_FALSE(save->isEnabled());
}

TEST(WindowActions, CopyResultGivesTheTextAsShownByActionAndShortcut) {
    const Window w = shownWindow();
    w.fit();
    const QString shown = w.form->text1()->shownText();
    // Premise: the shown text holds no U+2060, so both copies below can be compared with it as it
    // stands.
    ASSERT_FALSE(shown.contains(QChar(0x2060)));

    QApplication::clipboard()->clear();
    w.actions().copyResultAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), shown);

    // The shortcut works wherever the focus is in the window.
    QApplication::clipboard()->clear();
    // The window has to be active for a window-wide shortcut to fire; the key is then sent to
    // File1 to show that the focus may be in a child widget.
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    w.form->file1()->setFocus();
    QTest::keyClick(w.form->file1(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), shown);
}

TEST(WindowActions, PhasePlotOnlyForAFitOnShowAndUntilTheNextLoadOrFit) {
    const testing::TempDir dir;
    const auto data = dir.write("waves.txt", twoSinusoids());
    const Window w = shownWindow();
    QAction* phase = w.actions().phasePlotAction();
    EXPECT_FALSE(phase->isEnabled()) << "nothing to fold before a fit";
    // A load alone, before any fit, leaves the phase plot disabled.
    ASSERT_TRUE(w.form->openFile(qPath(data)));
    EXPECT_FALSE(phase->isEnabled());

    w.fit();
    ASSERT_TRUE(phase->isEnabled());
    EXPECT_FALSE(phase->isChecked());
    const QImage overTime = w.form->picture();
    // Folding by phase must change the picture from the one over time.
    phase->trigger();
    EXPECT_TRUE(w.form->phasePlot());
    const QImage folded = w.form->picture();
    EXPECT_NE(folded, overTime);

    // Redraws of the window keep the phase plot; switching it off brings the plot over time back.
    w.form->resize(w.form->width() + 1, w.form->height());
    QApplication::processEvents();
    w.form->resize(w.form->width() - 1, w.form->height());
    QApplication::processEvents();
    EXPECT_EQ(w.form->picture(), folded);
    phase->trigger();
    EXPECT_FALSE(w.form->phasePlot());
    EXPECT_NE(w.form->picture(), folded);

    // A fit draws over time again, its grid labelled in time, and a load ends the phase plot.
    phase->trigger();
    w.fit();
    EXPECT_FALSE(phase->isChecked());
    EXPECT_EQ(w.form->picture(), overTime);
    // The phase plot is switched on again so the load's effect can be seen: it is unchecked,
    // disabled and no longer drawn.
    phase->trigger();
    ASSERT_TRUE(w.form->openFile(qPath(data)));
    EXPECT_FALSE(phase->isChecked());
    EXPECT_FALSE(phase->isEnabled());
    EXPECT_FALSE(w.form->phasePlot());
}

TEST(WindowActions, PeriodogramDrawsFalseAlarmLevelsFromTheFormulaOrFromPermutations) {
    const testing::TempDir dir;
    const auto waves = dir.write("waves.txt", twoSinusoids());
    const Window w = shownWindow();
    ASSERT_TRUE(w.form->openFile(qPath(waves)));
    w.fit();
    w.actions().periodogramAction()->trigger();
    auto* dialog = w.form->findChild<PeriodogramDialog*>();
    ASSERT_NE(dialog, nullptr);
    const AnalysisState& s = w.form->state();
    std::vector<double> analytic;
    // Levels from the formula, for the same state and band limit the dialog uses, so the
    // comparison can be exact.
    for (const FapLevel& level : fapLevels(s, bandLimit(s, 0))) analytic.push_back(level.deviation);
    ASSERT_EQ(analytic.size(), 3u);
    EXPECT_EQ(dialog->picture()->levels(), analytic);
    EXPECT_TRUE(dialog->falseAlarmLabel()->text().contains(QStringLiteral("ложной тревоги")));

    // Choice 1 starts resampling; the test waits up to 60 s for it to end, then up to 5 s for the
    // choice box to be enabled again.
    dialog->chooseFalseAlarm(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->resampling(); }, 60000));
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->falseAlarmChoice()->isEnabled(); }, 5000));
    // Recomputed here with the same resampling count, so the dialog's levels and its stated
    // false-alarm probability must match exactly.
    const Resampled resampled = resampledMinima(s, bandLimit(s, 0), kBootstrapResamplings, 1);
    std::vector<double> permuted;
    for (const FapLevel& level : resampled.levels()) permuted.push_back(level.deviation);
    EXPECT_EQ(dialog->picture()->levels(), permuted);
    EXPECT_TRUE(dialog->falseAlarmLabel()->text().endsWith(QString::fromStdString(probabilityText(resampled.fap()))))
        << dialog->falseAlarmLabel()->text().toStdString();

    // Going back to choice 0 restores the levels from the formula with no new resampling.
    dialog->chooseFalseAlarm(0);
    EXPECT_EQ(dialog->picture()->levels(), analytic);
    dialog->close();
    QApplication::processEvents();
}

TEST(WindowActions, PeriodogramShowsTheMinimaOrSaysWhyNot) {
    const testing::TempDir dir;
    const auto waves = dir.write("waves.txt", twoSinusoids());
    const auto flat = dir.write("flat.txt", "0 5\n1 5\n2 5\n");
    const auto flatTwice = dir.write("flat2.txt", "0 5\n1 5\n2 5\n\n0 7\n1 7\n2 7\n");
    const auto words = dir.write("words.txt", "no numbers\n");
    const Window w = shownWindow();
    ASSERT_TRUE(w.form->openFile(qPath(waves)));
    w.fit();

    w.actions().periodogramAction()->trigger();
    auto* dialog = w.form->findChild<PeriodogramDialog*>();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    // The dialog's minima must equal those computed directly from the state, value for value, in
    // the same order.
    const Periodogram expected = computePeriodogram(w.form->state());
    const auto minima = periodogramMinima(w.form->state(), expected);
    ASSERT_EQ(dialog->minima().size(), minima.size());
    ASSERT_FALSE(minima.empty());
    for (std::size_t i = 0; i < minima.size(); ++i) {
        EXPECT_EQ(dialog->minima()[i].B, minima[i].B);
        EXPECT_EQ(dialog->minima()[i].deviation, minima[i].deviation);
    }
    // The first minimum lies at the shared frequency of the two sinusoids, 0.7.
    EXPECT_NEAR(minima.front().B, 0.7, 1e-3);
    EXPECT_EQ(dialog->minimaTable()->rowCount(), static_cast<int>(minima.size()));
    // MyStr may pad its text, so it is trimmed to match the table's cells.
    const auto shown = [](double value) { return QString::fromStdString(MyStr(value)).trimmed(); };
    EXPECT_EQ(dialog->minimaTable()->item(0, 0)->text(), shown(minima.front().B));
    EXPECT_EQ(dialog->minimaTable()->item(0, 2)->text(), shown(minima.front().deviation));
    QStringList labels;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.join(QLatin1Char('|')).contains(QStringLiteral("B = ") + shown(w.form->state().FitB)))
        << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels.join(QLatin1Char('|')).contains(QStringLiteral("синяя линия"), Qt::CaseInsensitive));
    EXPECT_GT(bluePixels(dialog->picture()->picture()), 0);

    // The picture follows the dialog's size.
    const QSize before = dialog->picture()->size();
    // Growing the dialog by 200 × 100 must grow the picture widget and its image by the same
    // amount.
    dialog->resize(dialog->width() + 200, dialog->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(dialog->picture()->size(), before + QSize(200, 100));
    EXPECT_EQ(dialog->picture()->picture().size(), dialog->picture()->size());
    dialog->close();
    QApplication::processEvents();

    // Before a fit no blue line is drawn, and the caption promises none.
    ASSERT_TRUE(w.form->openFile(qPath(waves)));
    w.actions().periodogramAction()->trigger();
    dialog = w.form->findChild<PeriodogramDialog*>();
    ASSERT_NE(dialog, nullptr);
    labels.clear();
    for (const QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
    EXPECT_FALSE(labels.join(QLatin1Char('|')).contains(QStringLiteral("синяя линия"), Qt::CaseInsensitive))
        << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bluePixels(dialog->picture()->picture()), 0);
    dialog->close();
    QApplication::processEvents();

    // Each file is refused with one message naming why: flat.txt has one constant process,
    // flat2.txt two, and words.txt has no numbers at all.
    const std::pair<std::filesystem::path, QString> refused[] = {
        {flat, QStringLiteral("у процесса 1 нет разброса")},
        {flatTwice, QStringLiteral("у процессов 1, 2 нет разброса")},
        {words, QStringLiteral("образец ошибки")},
    };
    for (const auto& [path, reason] : refused) {
        ASSERT_TRUE(w.form->openFile(qPath(path)));
        w.actions().periodogramAction()->trigger();
        EXPECT_EQ(w.form->findChild<PeriodogramDialog*>(), nullptr) << path;
        const QStringList messages = takeMessages(*w.form);
        ASSERT_EQ(messages.size(), 1) << path;
        EXPECT_TRUE(messages.front().contains(reason)) << messages.front().toStdString();
    }
}

// Blocks of `points` points each, `processes` of them.
std::string blockFile(int processes, int points) {
    // Each value is (7k + p) mod 11, which varies within a block and differs between blocks, so no
    // process is constant; for p = 0 the values run 0, 7, 3, 10, ….
    std::string text;
    for (int p = 0; p < processes; ++p) {
        for (int k = 0; k < points; ++k) text += std::to_string(k) + " " + std::to_string((k * 7 + p) % 11) + "\n";
        text += "\n";
    }
    return text;
}

TEST(WindowActions, ReadWholeIsRememberedAndLargeDataAreDrawnAndFitted) {
    const testing::TempDir dir;
    // 12 blocks of 150 points each: more processes than the default cut of 10.
    const auto file = dir.write("large.txt", blockFile(12, 150));
    {
        const Window w = shownWindow();
        ASSERT_FALSE(w.actions().readWholeAction()->isChecked());
        ASSERT_TRUE(w.form->openFile(file));
        EXPECT_EQ(w.form->state().ProcessCount, 10) << "the block reader's cut by default";
        // The first window is destroyed at the end of this scope, so the second window sees the
        // setting only if it was stored.
        w.actions().readWholeAction()->setChecked(true);
    }
    const Window w = shownWindow();
    EXPECT_TRUE(w.actions().readWholeAction()->isChecked()) << "remembered";
    ASSERT_TRUE(w.form->openFile(file));
    ASSERT_EQ(w.form->state().ProcessCount, 12);
    EXPECT_EQ(w.form->state().PointCount(12), 150);
    w.fit();
    EXPECT_TRUE(w.form->fitOnShow());
    EXPECT_TRUE(std::isfinite(w.form->state().FitB) && w.form->state().FitB > 0);
    EXPECT_TRUE(w.form->text1()->shownText().contains(QStringLiteral(" 12) ")));
    w.actions().periodogramAction()->trigger();
    const auto* dialog = w.form->findChild<PeriodogramDialog*>();
    ASSERT_NE(dialog, nullptr) << "the periodogram of data of any size";
    EXPECT_FALSE(dialog->minima().empty());
    // Deleted at once, so no later findChild in this test can meet this dialog.
    delete dialog;

    // More processes than readable bands: the first ones are drawn and Text1 says so.
    ASSERT_TRUE(w.form->openFile(dir.write("many.txt", blockFile(200, 3))));
    ASSERT_EQ(w.form->state().ProcessCount, 200);
    EXPECT_TRUE(w.form->text1()->shownText().startsWith(QStringLiteral("Показаны процессы с 1 по ")));
    EXPECT_GE(w.form->state().BandBottom(10) - w.form->state().BandTop(10), kMinBandHeight);

    // The line follows the window's height: gone once every band fits, back when the window shrinks.
    ASSERT_TRUE(w.form->openFile(dir.write("sixty.txt", blockFile(60, 3))));
    const QString loaded = w.form->text1()->shownText();
    ASSERT_TRUE(loaded.startsWith(QStringLiteral("Показаны процессы с 1 по ")));
    // The load text, after the count line and its empty line, is what must remain once every band
    // fits.
    const QString loadText = loaded.mid(loaded.indexOf(QStringLiteral("\n\n")) + 2);
    const QSize start = w.form->size();
    // At 1000 pixels all 60 bands fit; 100 less than the start, and the start height itself, show
    // fewer, and then the line names how many.
    for (const int height : {1000, start.height() - 100, start.height()}) {
        w.form->resize(start.width(), height);
        QApplication::processEvents();
        const int shown = plottedProcessCount(w.form->state());
        const QString text = w.form->text1()->shownText();
        EXPECT_EQ(shown == 60, height == 1000);
        if (shown == 60) {
            EXPECT_EQ(text.toStdString(), loadText.toStdString());
        } else {
            EXPECT_TRUE(text.startsWith(QStringLiteral("Показаны процессы с 1 по %1 из 60:").arg(shown)) &&
                        text.endsWith(loadText))
                << height << ": " << text.toStdString();
        }
    }
    EXPECT_EQ(w.form->text1()->shownText(), loaded);
    // Unchecks the setting, which is remembered, so later tests start with the default cut again.
    w.actions().readWholeAction()->setChecked(false);
}

// Precise points (err 0.02) on one cycle, rough ones (err 2) on a stronger, slower one.
std::string preciseAndRoughTable() {
    // Times step by 0.5 with a small jitter, so the sampling is not regular. Even k are precise
    // (frequency 1.3, amplitude 1, error 0.02) and odd k are rough (frequency 0.45, amplitude 3,
    // error 2). The sin(k²) terms add deterministic scatter about the size of each point's error.
    std::string text = "t,x,err\n";
    for (int k = 0; k < 400; ++k) {
        const double t = 0.5 * k + 0.2 * std::sin(3.3 * k);
        const bool precise = k % 2 == 0;
        const double x = precise ? 2 + std::sin(1.3 * t + 0.5) + 0.02 * std::sin(7.7 * k * k)
                                 : 2 + 3 * std::sin(0.45 * t) + 0.5 * std::sin(5.1 * k * k);
        text += std::to_string(t) + "," + std::to_string(x) + "," + (precise ? "0.02" : "2") + "\n";
    }
    return text;
}

TEST(WindowActions, ATableWithErrorsIsFittedAndDrawnWeighted) {
    const testing::TempDir dir;
    const Window w = shownWindow();
    ASSERT_TRUE(w.form->openFile(dir.write("weighted.csv", preciseAndRoughTable())));
    // The err column makes the load weighted; the fit then has to find the precise points'
    // frequency, 1.3, and say that it was weighted.
    ASSERT_TRUE(w.form->state().Weighted);
    w.fit();
    ASSERT_TRUE(w.form->fitOnShow());
    EXPECT_NEAR(w.form->state().FitB, 1.3, 1e-3) << "the precise points' cycle";
    EXPECT_TRUE(w.form->text1()->shownText().contains(QStringLiteral("Подбор взвешенный")));

    // The periodogram's deepest floor is the weighted fit's frequency.
    w.actions().periodogramAction()->trigger();
    const auto* dialog = w.form->findChild<PeriodogramDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->minima().empty());
    // The periodogram's first minimum must be the weighted fit's B to within 1e-9, so it is
    // weighted the same way.
    EXPECT_NEAR(dialog->minima().front().B, w.form->state().FitB, 1e-9);
    delete dialog;
}

TEST(WindowActions, PlotMenuListsTheActionsWithTheirShortcuts) {
    const Window w = shownWindow();
    const QStringList menu = contextMenuAt(*w.form, QPoint(400, 200));
    EXPECT_EQ(menu, (QStringList{QStringLiteral("Открыть..."), QStringLiteral("Читать файлы целиком"), QStringLiteral("-"), QStringLiteral("Сохранить рисунок..."),
                                 QStringLiteral("Сохранить результат..."), QStringLiteral("Копировать результат"),
                                 QStringLiteral("-"), QStringLiteral("Периодограмма"), QStringLiteral("Фазовый график"),
                                 QStringLiteral("-"), QStringLiteral("Добавить частоту"), QStringLiteral("Убрать частоту"),
                                 QStringLiteral("-"), QStringLiteral("О программе")}));
    // A point near the bottom-left corner lies outside the plot, and no menu opens there.
    EXPECT_TRUE(contextMenuAt(*w.form, QPoint(5, w.form->height() - 3)).isEmpty()) << "outside the plot";

    const WindowActions& a = w.actions();
    const std::pair<QAction*, QKeySequence> shortcuts[] = {
        {a.openAction(), QKeySequence(QKeySequence::Open)},
        {a.savePictureAction(), QKeySequence(QKeySequence::Save)},
        {a.copyResultAction(), QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
        {a.periodogramAction(), QKeySequence(QStringLiteral("Ctrl+P"))},
        {a.aboutAction(), QKeySequence(QKeySequence::HelpContents)},
        {a.addFrequencyAction(), QKeySequence(QStringLiteral("Ctrl+N"))},
        {a.removeFrequencyAction(), QKeySequence(QStringLiteral("Ctrl+Shift+N"))},
    };
    // Each shortcut has window scope and its action is added to the form, so it fires anywhere in
    // the window without the menu open.
    for (const auto& [action, keys] : shortcuts) {
        EXPECT_EQ(action->shortcut(), keys) << action->text().toStdString();
        EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut);
        EXPECT_TRUE(w.form->actions().contains(action));
    }
}

bool hasCyrillic(const QString& text) {
    // True when any character belongs to the Cyrillic script, a test for Russian that ignores
    // digits and signs.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// Every text of the window's own: its actions, menus, tooltips, dialogs and messages.
QStringList visibleTexts(const Window& w, const std::filesystem::path& dir) {
    // Collects the window's texts by opening what each action shows, in an order that matters.
    // Open loads data.csv; an empty answer records the picture dialog's title and filters. The fit
    // then enables the result dialog, and adding a frequency and the about box leave messages. The
    // periodogram dialog follows, then the refusal for flat.txt. Empty strings are dropped at the
    // end.
    QStringList texts;
    for (const QWidget* widget : w.form->findChildren<QWidget*>()) texts << widget->toolTip();
    for (const QAction* action : w.form->windowActions()->findChildren<QAction*>()) texts << action->text() << action->toolTip();
    texts << contextMenuAt(*w.form, QPoint(400, 200));
    texts << contextMenuAt(*w.form->text1()->viewport(), QPoint(5, 5));
    texts << contextMenuAt(*w.form->text1()->verticalScrollBar(), QPoint(2, 10));

    w.triggerAnswering(w.actions().openAction(), qPath(dir / "data.csv"));
    w.triggerAnswering(w.actions().savePictureAction(), {});
    w.fit();
    w.triggerAnswering(w.actions().saveResultAction(), {});
    texts << w.chooser->asked;
    w.actions().addFrequencyAction()->trigger();  // and what it says when no frequency is left to add
    texts << takeMessages(*w.form);

    w.actions().aboutAction()->trigger();
    for (const QMessageBox* box : w.form->findChildren<QMessageBox*>()) texts << box->windowTitle();
    texts << takeMessages(*w.form);

    w.actions().periodogramAction()->trigger();
    if (auto* dialog = w.form->findChild<PeriodogramDialog*>()) {
        texts << dialog->windowTitle();
        for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        for (int c = 0; c < dialog->minimaTable()->columnCount(); ++c)
            texts << dialog->minimaTable()->horizontalHeaderItem(c)->text();
        dialog->close();
    }
    // flat.txt has no spread, so the periodogram is refused with a message, which is collected as
    // well.
    w.form->openFile(qPath(dir / "flat.txt"));
    w.actions().periodogramAction()->trigger();
    texts << takeMessages(*w.form);
    texts.removeAll(QString());
    return texts;
}

TEST(WindowActions, UnderVelmoraLangEnEveryTextOfTheWindowIsEnglish) {
    const testing::TempDir dir;
    dir.write("flat.txt", "0 5\n1 5\n2 5\n");
    dir.write("data.csv", kTwoBlocks);

    // The variable is set before the WindowLanguage and the window are made, and removed after
    // their scope, so the Russian checks below and later tests do not see it.
    qputenv("VELMORA_LANG", "en");
    QStringList english;
    {
        const WindowLanguage language;
        ASSERT_TRUE(language.english());
        const Window w = shownWindow();
        english = visibleTexts(w, dir.path());
    }
    qunsetenv("VELMORA_LANG");
    // More than 30 texts were collected, and none of them holds a Cyrillic letter.
    EXPECT_GT(english.size(), 30);
    for (const QString& text : english) EXPECT_FALSE(hasCyrillic(text)) << text.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Open..."))) << english.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Phase plot")));

    // Without it the window speaks Russian.
    const WindowLanguage language;
    EXPECT_FALSE(language.english());
    const Window w = shownWindow();
    for (const QAction* action : w.form->windowActions()->findChildren<QAction*>()) EXPECT_TRUE(hasCyrillic(action->text())) << action->text().toStdString();
}

// Three processes sharing B = 1.3 and B = 0.47.
TEST(WindowActions, AddAndRemoveFrequencyShowTheWholeModelThenTheFitAgain) {
    const testing::TempDir dir;
    const Window w = shownWindow();
    ASSERT_TRUE(w.form->openFile(QStringLiteral(VELMORA_EXAMPLES_DIR "/two_frequencies.txt")));
    // Both actions stay disabled until a fit exists; removing also needs more than one frequency.
    QAction* add = w.actions().addFrequencyAction();
    QAction* remove = w.actions().removeFrequencyAction();
    EXPECT_FALSE(add->isEnabled()) << "nothing to add to before a fit";
    EXPECT_FALSE(remove->isEnabled());

    w.fit();
    ASSERT_TRUE(add->isEnabled());
    EXPECT_FALSE(remove->isEnabled()) << "one frequency is all the fit holds";
    const QString fitText = w.form->text1()->toPlainText();
    w.form->Form_Paint();  // the order every redraw draws in
    const QImage single = w.form->picture();

    // Ctrl+N is the add-frequency shortcut, pressed on the form as a user would.
    QTest::keyClick(w.form.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(w.form->frequencies().has_value());
    const MultiFrequencyFit& model = *w.form->frequencies();
    ASSERT_EQ(model.count(), 2);
    // The second frequency must lie within three of its standard errors of 0.47.
    EXPECT_NEAR(model.frequencies[1].B, 0.47, 3 * model.frequencies[1].sigmaB);
    EXPECT_TRUE(remove->isEnabled());
    const QString wholeText = w.form->text1()->toPlainText();
    EXPECT_TRUE(wholeText.contains(QStringLiteral("f1: частота B = 1.3"))) << wholeText.toStdString();
    EXPECT_TRUE(wholeText.contains(QStringLiteral("f2: частота B = 0.47"))) << wholeText.toStdString();
    EXPECT_TRUE(wholeText.contains(QStringLiteral("Процесс 3: уровень M = ")));
    const QImage whole = w.form->picture();
    EXPECT_NE(whole, single) << "the curves follow the whole model";

    // A redraw keeps the whole model; the saved result is the command-line tool's document.
    w.form->Form_Paint();
    // A redraw must keep the curves of the whole model and not fall back to the single-frequency
    // fit.
    EXPECT_EQ(w.form->picture(), whole);
    ASSERT_TRUE(w.actions().saveResultTo(qPath(dir.path() / "model.json")));
    QFile saved(qPath(dir.path() / "model.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(saved.readAll()).object();
    // The saved document records 2 frequencies, the first one's B, and one term per frequency.
    EXPECT_EQ(json.value(QStringLiteral("frequencies")).toInt(), 2);
    EXPECT_EQ(json.value(QStringLiteral("B")).toDouble(), model.frequencies[0].B);
    EXPECT_EQ(json.value(QStringLiteral("terms")).toArray().size(), 2);

    // The periodogram is now the residuals', the model's frequencies marked.
    w.actions().periodogramAction()->trigger();
    auto* dialog = w.form->findChild<PeriodogramDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->showsResiduals());
    ASSERT_FALSE(dialog->minima().empty());
    EXPECT_GT(dialog->minima().front().deviation, 0.5) << "nothing strong is left in the residuals";
    EXPECT_GT(bluePixels(dialog->picture()->picture()), 0);
    dialog->close();
    QApplication::processEvents();

    // Back to one frequency: the fit button's curves and text.
    remove->trigger();
    EXPECT_FALSE(w.form->frequencies().has_value());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(w.form->text1()->toPlainText(), fitText);
    EXPECT_EQ(w.form->picture(), single);

    // The fit button, pressed with frequencies added, gives its single-frequency result.
    add->trigger();
    ASSERT_TRUE(w.form->frequencies().has_value());
    // A fit started with frequencies added drops them and gives the single-frequency result again.
    w.fit();
    EXPECT_FALSE(w.form->frequencies().has_value());
    EXPECT_EQ(w.form->text1()->toPlainText(), fitText);
}

TEST(WindowActions, AboutNamesTheVersion) {
    const Window w = shownWindow();
    w.actions().aboutAction()->trigger();
    const QStringList texts = takeMessages(*w.form);
    ASSERT_EQ(texts.size(), 1);
    // VELMORA_VERSION comes from the build, so the about text must follow whatever version is
    // built.
    EXPECT_TRUE(texts.front().contains(QStringLiteral(VELMORA_VERSION)));
    EXPECT_TRUE(texts.front().contains(QStringLiteral("F = M + A·sin(B·t + C)")));
}

}  // namespace
}  // namespace velmora
