/*
 * Builds the main window's actions and carries them out. WindowActions is a child QObject of the
 * Form1 it is given. Each action is added to the form with a window shortcut and gathered into one
 * context menu, and followTheWindow enables or disables them whenever the form emits
 * analysisChanged. File names come from a replaceable FileChooser, and pictures and results go to
 * disk through writeWholeFile. Each failure or refusal is reported in a window-modal message box
 * that deletes itself, and the read-whole choice is kept in QSettings between runs.
 */
#include "app/window_actions.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QSettings>

#include "app/form1.h"
#include "app/periodogram_dialog.h"
#include "platform/image_canvas.h"
#include "platform/svg_canvas.h"
#include "platform/whole_file.h"
#include "plot/canvas.h"
#include "report/frequencies_text.h"
#include "report/result_document.h"

#include <nlohmann/json.hpp>

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION comes from the project's version in CMake"
#endif

namespace velmora {

namespace {

// A name without one of the filter's suffixes gets the chosen filter's, so a save never lands on
// a name it did not announce (nor on an observation file, which is "*.txt").
QString withSuffix(const QString& path, const QString& chosenFilter, const QStringList& suffixes) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix test ignores case, so "plot.PNG" is kept as it is.
    if (suffixes.contains(suffix)) return path;
    // Otherwise the chosen filter's suffix is appended, not swapped in. "plot" under the SVG
    // filter becomes "plot.svg", and "plot.txt" under the PNG filter becomes "plot.txt.png".
    for (const QString& known : suffixes)
        if (chosenFilter.contains(QStringLiteral("*.") + known)) return path + QLatin1Char('.') + known;
    // A filter that names none of the suffixes falls back to the first one.
    return path + QLatin1Char('.') + suffixes.front();
}

bool isSuffix(const QString& path, const char* suffix) {
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

constexpr const char* kReadWholeKey = "reading/whole";

// A fresh object is made on each call. Every instance uses the same organisation and application
// names and so reads and writes the same stored values.
QSettings settings() { return QSettings(QStringLiteral("velmora"), QStringLiteral("velmora")); }

// Passes the drawing on to another canvas moved by (-left, -top), so that the part of the client
// area from (left, top) on lands at the other canvas's origin.
class ShiftedCanvas final : public Canvas {
public:
    // origin is the plot's top-left in the client area, and its coordinates are subtracted from
    // every point drawn.
    ShiftedCanvas(Canvas& target, QPoint origin)
        : target_(target), dx_(static_cast<float>(origin.x())), dy_(static_cast<float>(origin.y())) {}

    [[nodiscard]] float textWidth(const std::string& text) const override { return target_.textWidth(text); }
    [[nodiscard]] float textHeight(const std::string& text) const override { return target_.textHeight(text); }

protected:
    // Clearing is not shifted: it clears the whole target.
    void doClear() override { target_.clear(); }
    void doFillBox(PointF first, PointF second, Rgb colour) override { target_.fillBox(shift(first), shift(second), colour); }
    void doBox(PointF first, PointF second, Rgb colour) override { target_.box(shift(first), shift(second), colour); }
    // A line becomes a move to its start followed by a line to its end on the target.
    void doLine(PointF from, PointF to, Rgb colour) override {
        target_.moveTo(shift(from));
        target_.lineTo(shift(to), colour);
    }
    void doPoint(PointF at, Rgb colour) override { target_.point(shift(at), colour); }
    void doCircle(PointF centre, float radius, Rgb colour) override { target_.circle(shift(centre), radius, colour); }
    void doPrint(PointF topLeft, const std::string& text) override {
        target_.moveTo(shift(topLeft));
        target_.print(text);
    }

private:
    // With origin (10, 40), the point (10, 40) lands at (0, 0) and (110, 90) lands at (100, 50).
    [[nodiscard]] PointF shift(PointF p) const { return {p.x - dx_, p.y - dy_}; }

    Canvas& target_;
    float dx_;
    float dy_;
};

// Encoded in memory first, so that the file is written whole or not at all.
bool writePng(const QString& path, const QImage& image, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "png");
    // If opening the buffer or encoding fails, nothing reaches the disk and error takes the
    // writer's message.
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image)) {
        error = writer.errorString();
        return false;
    }
    return writeWholeFile(path, bytes, &error);
}

}  // namespace

WindowActions::WindowActions(Form1& form)
    : QObject(&form), form_(form), chooser_(std::make_unique<DialogFileChooser>()) {
    open_ = addAction(tr("Открыть..."), QKeySequence::Open, &WindowActions::chooseFileToOpen);
    open_->setToolTip(tr("Загрузить файл наблюдений, как двойной щелчок в списке файлов"));
    savePicture_ = addAction(tr("Сохранить рисунок..."), QKeySequence::Save, &WindowActions::chooseWhereToSavePicture);
    savePicture_->setToolTip(tr("Сохранить график в файл PNG или SVG"));
    // An empty key sequence leaves this action without a shortcut.
    saveResult_ = addAction(tr("Сохранить результат..."), {}, &WindowActions::chooseWhereToSaveResult);
    saveResult_->setToolTip(tr("Сохранить подобранные функции в файл JSON или CSV"));
    copyResult_ = addAction(tr("Копировать результат"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                            &WindowActions::copyResult);
    copyResult_->setToolTip(tr("Скопировать текст под графиком в буфер обмена"));
    periodogram_ = addAction(tr("Периодограмма"), QKeySequence(Qt::CTRL | Qt::Key_P), &WindowActions::showPeriodogram);
    periodogram_->setToolTip(tr("Отклонение лучших функций по частотам B и его минимумы"));
    phasePlot_ = new QAction(tr("Фазовый график"), this);
    phasePlot_->setCheckable(true);
    phasePlot_->setToolTip(tr("Показать наблюдения, свёрнутые по подобранному периоду"));
    connect(phasePlot_, &QAction::toggled, &form_, &Form1::setPhasePlot);
    readWhole_ = new QAction(tr("Читать файлы целиком"), this);
    readWhole_->setCheckable(true);
    readWhole_->setToolTip(tr("Читать файлы наблюдений без ограничения в 10 процессов по 100 точек"));
    // The stored choice is read and passed to the form before the toggled handler is connected, so
    // starting up writes nothing back to the settings.
    readWhole_->setChecked(settings().value(QLatin1String(kReadWholeKey), false).toBool());
    form_.setReadWhole(readWhole_->isChecked());
    // Each later toggle both tells the form and stores the new choice.
    connect(readWhole_, &QAction::toggled, this, [this](bool on) {
        form_.setReadWhole(on);
        settings().setValue(QLatin1String(kReadWholeKey), on);
    });
    addFrequency_ = addAction(tr("Добавить частоту"), QKeySequence(Qt::CTRL | Qt::Key_N), &WindowActions::addFrequency);
    addFrequency_->setToolTip(tr("Найти в остатках ещё одну общую частоту и подобрать все частоты вместе"));
    removeFrequency_ = addAction(tr("Убрать частоту"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                                 &WindowActions::removeFrequency);
    removeFrequency_->setToolTip(tr("Убрать последнюю добавленную частоту и подобрать остальные заново"));
    about_ = addAction(tr("О программе"), QKeySequence::HelpContents, &WindowActions::showAbout);
    // Needs every action created above, since the menu holds them by pointer.
    createPlotMenu();

    connect(&form_, &Form1::analysisChanged, this, &WindowActions::followTheWindow);
    // Called once here so that the enabled states match the form before its first analysisChanged.
    followTheWindow();
}

WindowActions::~WindowActions() = default;

QAction* WindowActions::addAction(const QString& text, const QKeySequence& shortcut,
                                  void (WindowActions::*slot)()) {
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    // Because the action is added to the form itself, the shortcut works while the form's window
    // is active.
    action->setShortcutContext(Qt::WindowShortcut);
    form_.addAction(action);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void WindowActions::createPlotMenu() {
    // Parented to the form, which deletes it; the object name lets it be looked up by name.
    plotMenu_ = new QMenu(&form_);
    plotMenu_->setObjectName(QStringLiteral("PlotMenu"));
    plotMenu_->addAction(open_);
    plotMenu_->addAction(readWhole_);
    plotMenu_->addSeparator();
    plotMenu_->addAction(savePicture_);
    plotMenu_->addAction(saveResult_);
    plotMenu_->addAction(copyResult_);
    plotMenu_->addSeparator();
    plotMenu_->addAction(periodogram_);
    plotMenu_->addAction(phasePlot_);
    plotMenu_->addSeparator();
    plotMenu_->addAction(addFrequency_);
    plotMenu_->addAction(removeFrequency_);
    plotMenu_->addSeparator();
    plotMenu_->addAction(about_);
}

void WindowActions::setFileChooser(std::unique_ptr<FileChooser> chooser) { chooser_ = std::move(chooser); }

void WindowActions::followTheWindow() {
    saveResult_->setEnabled(form_.fitOnShow());
    addFrequency_->setEnabled(form_.canAddFrequency());
    removeFrequency_->setEnabled(form_.canRemoveFrequency());
    phasePlot_->setEnabled(form_.canShowPhasePlot());
    // Blocking toggled keeps setChecked from calling Form1::setPhasePlot with the value the form
    // already reports. The blocker lasts to the end of the method.
    const QSignalBlocker quiet(phasePlot_);
    phasePlot_->setChecked(form_.phasePlot());
}

// ---- opening ------------------------------------------------------------------------------------

void WindowActions::chooseFileToOpen() {
    // The dialog starts in the form's dir1 directory, and an empty path means nothing was chosen.
    const QString path = chooser_->fileToOpen(&form_, tr("Открыть файл наблюдений"), form_.dir1()->path(),
                                              tr("Файлы наблюдений и таблицы (*.txt *.csv *.tsv)"));
    // encodeName turns the name into local file-name bytes, the same kind of path main builds from
    // argv.
    if (!path.isEmpty()) open(QFile::encodeName(path).toStdString());
}

void WindowActions::open(const std::filesystem::path& path) {
    if (form_.openFile(path)) return;
    // decodeName turns the path's bytes back into text for the message only.
    tell(QMessageBox::Warning, tr("Файл %1 не открыт: загружаются только файлы наблюдений с окончанием .txt и "
                                  "таблицы с окончанием .csv или .tsv.")
                                   .arg(QFile::decodeName(QByteArray::fromStdString(path.native()))));
}

// ---- saving -------------------------------------------------------------------------------------

QString WindowActions::suggestedName(const QString& suffix) const {
    const QString file = QFile::decodeName(QByteArray::fromStdString(form_.state().DataFile));
    // The data file's base name is used only when the last load came from a file; otherwise the
    // name is velmora. For a loaded file a.b.txt and the suffix png, the suggestion is a.b.png in
    // dir1.
    const QString base = form_.lastLoad().source == DataSource::File && !file.isEmpty()
                             ? QFileInfo(file).completeBaseName()
                             : QStringLiteral("velmora");
    return form_.dir1()->path() + QLatin1Char('/') + base + QLatin1Char('.') + suffix;
}

void WindowActions::chooseWhereToSavePicture() {
    const QString png = tr("Рисунок PNG (*.png)");
    // chosen starts as the PNG filter and is handed to the chooser. withSuffix then reads it as
    // the filter in effect.
    QString chosen = png;
    const QString path = chooser_->fileToSave(&form_, tr("Сохранить рисунок"), suggestedName(QStringLiteral("png")),
                                              png + QStringLiteral(";;") + tr("Рисунок SVG (*.svg)"), chosen);
    if (!path.isEmpty()) savePictureTo(withSuffix(path, chosen, {QStringLiteral("png"), QStringLiteral("svg")}));
}

// The plot alone, its frame and what it holds, at the size shown: the background picture and the
// band the controls cover are no part of it.
bool WindowActions::savePictureTo(const QString& path) {
    const QRect plot = form_.plotRect();
    QString error;
    bool saved = false;
    // Only the suffix decides the format, compared without regard to case.
    if (isSuffix(path, "svg")) {
        // Drawn again through the same steps, so lines and text stay vectors.
        SvgCanvas canvas(plot.size(), windowBackgroundColour(), QImage(), QGuiApplication::font());
        ShiftedCanvas shifted(canvas, plot.topLeft());
        form_.drawPlot(shifted);
        saved = writeWholeFile(path, canvas.svg(), &error);
    } else {
        // For PNG, the plot rectangle is copied out of the form's rendered picture, pixel for
        // pixel.
        saved = writePng(path, form_.picture().copy(plot), error);
    }
    // error holds the message from writePng or writeWholeFile.
    if (!saved) tell(QMessageBox::Warning, tr("Рисунок не сохранён в %1: %2").arg(path, error));
    return saved;
}

void WindowActions::chooseWhereToSaveResult() {
    // The action is disabled when there is no fit, but the method checks again by itself.
    if (!form_.fitOnShow()) return;
    const QString json = tr("Результат JSON (*.json)");
    QString chosen = json;
    const QString path = chooser_->fileToSave(&form_, tr("Сохранить результат"), suggestedName(QStringLiteral("json")),
                                              json + QStringLiteral(";;") + tr("Таблица CSV (*.csv)"), chosen);
    if (!path.isEmpty()) saveResultTo(withSuffix(path, chosen, {QStringLiteral("json"), QStringLiteral("csv")}));
}

bool WindowActions::saveResultTo(const QString& path) {
    // Returns false without any message when no fit is on show.
    if (!form_.fitOnShow()) return false;
    const std::optional<MultiFrequencyFit>& frequencies = form_.frequencies();
    std::string document;
    if (isSuffix(path, "csv")) {
        // With a multi-frequency model, the CSV table describes the model; otherwise it describes
        // the single fit.
        document = frequencies ? resultCsvText(form_.state(), *frequencies) : resultCsvText(form_.state());
    } else {
        // As the command-line tool's: the fit's text followed by the whole model's.
        const std::string text = form_.resultOfTheFit() +
                                 (frequencies ? frequenciesText(*frequencies, form_.language()) : std::string());
        nlohmann::ordered_json json =
            resultJson(form_.state(), form_.lastLoad(), form_.lastFit(), text, form_.language());
        if (frequencies) addFrequencies(json, form_.state(), *frequencies, form_.language());
        // The whole JSON document is a single line followed by a newline.
        document = jsonLine(json) + '\n';
    }
    QString error;
    // The text is written as its bytes, in one piece.
    const bool saved = writeWholeFile(path, QByteArray::fromStdString(document), &error);
    if (!saved) tell(QMessageBox::Warning, tr("Результат не сохранён в %1: %2").arg(path, error));
    return saved;
}

// ---- the rest -----------------------------------------------------------------------------------

void WindowActions::copyResult() { QApplication::clipboard()->setText(form_.text1()->shownText()); }

void WindowActions::showPeriodogram() {
    // The dialog is built only when refusal gives an empty text; otherwise the reason is shown
    // instead.
    const QString refusal = PeriodogramDialog::refusal(form_.state(), form_.errorPatternOnShow());
    if (!refusal.isEmpty()) {
        tell(QMessageBox::Information, refusal);
        return;
    }
    // A value of 0 tells the dialog there is no fitted line to draw.
    const double fittedB = form_.fitOnShow() ? form_.state().FitB : 0;
    const std::optional<MultiFrequencyFit>& frequencies = form_.frequencies();
    // The model is read only in the dialog's constructor, and the state is copied there, so the
    // dialog keeps no pointer into the form.
    auto* dialog = new PeriodogramDialog(form_.state(), fittedB, &form_, frequencies ? &*frequencies : nullptr);
    // The dialog is deleted on closing. open() shows it window-modal and returns at once, so the
    // form's event loop keeps running.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void WindowActions::addFrequency() {
    if (!form_.canAddFrequency()) return;
    // A false result means no minimum in the residuals could be added, and the user is told so.
    if (!form_.addFrequency())
        tell(QMessageBox::Information, tr("Ещё одна частота не найдена: в остатках нет минимума, который можно добавить."));
}

void WindowActions::removeFrequency() { form_.removeFrequency(); }

void WindowActions::showAbout() {
    auto* box = new QMessageBox(QMessageBox::NoIcon, tr("О программе Velmora"),
                                tr("Velmora, версия %1\n\n"
                                   "Подбирает к наблюдениям одного или нескольких процессов функции "
                                   "F = M + A·sin(B·t + C): общую для всех частоту B, а для каждого процесса "
                                   "уровень M, амплитуду A и фазу C.\n\n"
                                   "Файл наблюдений — простой текст (*.txt):\n"
                                   "числа в строках чередуются: время, значение, время, значение...;\n"
                                   "каждый блок строк — один процесс, блоки разделяются строками без чисел;\n"
                                   "десятичная точка — «.», всё, кроме цифр, «-» и «.», разделяет числа.")
                                    .arg(QStringLiteral(VELMORA_VERSION)),
                                QMessageBox::Close, &form_);
    // Deleted on closing, like every box opened from here.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void WindowActions::tell(QMessageBox::Icon icon, const QString& text) {
    // Every message goes through here. The box is window-modal over the form, open() returns at
    // once, and the box deletes itself when closed.
    auto* box = new QMessageBox(icon, QStringLiteral("Velmora"), text, QMessageBox::Ok, &form_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace velmora
