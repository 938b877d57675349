#include "app/form1.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalBlocker>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QExposeEvent>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "data/dispersions.h"
#include "data/reader.h"
#include "app/window_actions.h"
#include "fit/search.h"
#include "plot/curve.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"
#include "plot/phase_plot.h"
#include "plot/scales.h"
#include "report/load_text.h"
#include "report/frequencies_text.h"
#include "report/result_text.h"

namespace velmora {

namespace {

constexpr int kStartClientWidth = 751;
constexpr int kStartClientHeight = 541;
constexpr double kButtonTwips = 975;  // every button is created 975 x 975 twips

QPushButton* pictureButton(QWidget* parent, const QString& picture, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    const QPixmap pixmap(picture);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    return button;
}

// The one local file a drag carries, as the file system's bytes, or empty. The URL's path is taken
// percent-encoded and decoded to bytes: toLocalFile() decodes it to text, which cannot hold a name
// that is not valid UTF-8 (it keeps "%FF" as three characters).
std::filesystem::path droppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return {};
    if (!url.host().isEmpty()) return QFile::encodeName(url.toLocalFile()).toStdString();  // //host/share
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

void place(QWidget* control, const ControlGeometry& g) {
    control->setGeometry(g.left, g.top, std::max(g.width, 0), std::max(g.height, 0));
    control->setVisible(g.visible);
}

}  // namespace

Form1::Form1(std::unique_ptr<RandomSource> random, QWidget* parent)
    : QWidget(parent), random_(std::move(random)) {
    initPictureResources();
    setWindowTitle(QStringLiteral("Velmora - Random"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    createControls();
    resize(kStartClientWidth, kStartClientHeight);
    tellMinimumSize();
    canvas_ = std::make_unique<ImageCanvas>(size());
    setAcceptDrops(true);
    Form_Load();
    actions_ = new WindowActions(*this);
}

Form1::~Form1() = default;

void Form1::createControls() {
    const int button = static_cast<int>(std::lround(kButtonTwips / twipsPerPixel()));
    // The fit button's picture carries a word, so it follows the language.
    const QString fitPicture =
        language_ == Language::English ? QStringLiteral(":/command1_en.png") : QStringLiteral(":/command1.png");
    command1_ = pictureButton(this, fitPicture, "Command1");
    command2_ = pictureButton(this, QStringLiteral(":/command2.png"), "Command2");
    command3_ = pictureButton(this, QStringLiteral(":/command3.png"), "Command3");
    command4_ = pictureButton(this, QStringLiteral(":/command4.png"), "Command4");
    for (QPushButton* b : {command1_, command2_, command3_, command4_}) b->resize(button, button);
    command1_->setToolTip(tr("Подобрать функции по загруженным наблюдениям"));
    for (QPushButton* b : {command2_, command3_, command4_}) b->hide();

    drive1_ = new DriveList(this);
    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->resize(drive1_->sizeHint());  // the drive list decides its own height
    dir1_ = new DirectoryList(this);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    file1_ = new FileList(this);
    file1_->setObjectName(QStringLiteral("File1"));
    text1_ = new SpaceWrappedText(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setReadOnly(true);
    text1_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    createText1Menus();

    // The drive list starts on the current directory's drive, the directory list on that directory.
    dir1_->setPath(DriveList::currentDirectoryOf(drive1_->drive()));
    file1_->setPath(dir1_->fileSystemPath());

    setTabOrder(command1_, command2_);
    setTabOrder(command2_, dir1_);
    setTabOrder(dir1_, file1_);
    setTabOrder(file1_, drive1_);
    setTabOrder(drive1_, command3_);
    setTabOrder(command3_, command4_);
    setTabOrder(command4_, text1_);

    connect(command1_, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(file1_, &FileList::doubleClicked, this, &Form1::File1_DblClick);
    connect(dir1_, &DirectoryList::changed, this, &Form1::Dir1_Change);
    connect(drive1_, &DriveList::changed, this, &Form1::Drive1_Change);
}

// Qt's own menus of the text box and its scroll bar speak English; these speak the window's language.
void Form1::createText1Menus() {
    text1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text1_, &QWidget::customContextMenuRequested, this, &Form1::showText1Menu);
    QScrollBar* bar = text1_->verticalScrollBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, &Form1::showScrollBarMenu);
}

void Form1::showText1Menu(const QPoint& at) {
    auto* menu = new QMenu(text1_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(tr("Копировать"), text1_, &QPlainTextEdit::copy);
    copy->setEnabled(text1_->textCursor().hasSelection());
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Выделить всё"), text1_, &QPlainTextEdit::selectAll);
    all->setEnabled(!text1_->document()->isEmpty());
    // The text box reports the place inside its viewport.
    menu->popup(text1_->viewport()->mapToGlobal(at));
}

void Form1::showScrollBarMenu(const QPoint& at) {
    QScrollBar* bar = text1_->verticalScrollBar();
    auto* menu = new QMenu(bar);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto step = [bar](QAbstractSlider::SliderAction action) {
        return [bar, action] { bar->triggerAction(action); };
    };
    menu->addAction(tr("В начало"), bar, step(QAbstractSlider::SliderToMinimum));
    menu->addAction(tr("В конец"), bar, step(QAbstractSlider::SliderToMaximum));
    menu->addSeparator();
    menu->addAction(tr("Страница вверх"), bar, step(QAbstractSlider::SliderPageStepSub));
    menu->addAction(tr("Страница вниз"), bar, step(QAbstractSlider::SliderPageStepAdd));
    menu->addSeparator();
    menu->addAction(tr("Строка вверх"), bar, step(QAbstractSlider::SliderSingleStepSub));
    menu->addAction(tr("Строка вниз"), bar, step(QAbstractSlider::SliderSingleStepAdd));
    menu->popup(bar->mapToGlobal(at));
}

QPushButton* Form1::command(int number) const {
    switch (number) {
        case 1: return command1_;
        case 2: return command2_;
        case 3: return command3_;
        case 4: return command4_;
        default: return nullptr;
    }
}

double Form1::twipsPerPixel() const {
    const double dpi = logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

bool Form1::minimised() const { return isMinimized() || width() <= 0 || height() <= 0; }

// ---- handlers -------------------------------------------------------------------------------

void Form1::Form_Load() {
    state_.DataDrive = drive1_->drive().toStdString();
    state_.DataDir = dir1_->fileSystemPath().native();
    state_.DataFile = file1_->fileSystemName();
    random_->reseedFromClock();
    state_.BlockMark = static_cast<double>(random_->next()) * 1e5;
    applyLoad();
}

void Form1::Form_Resize() { redrawPlot(); }
void Form1::Form_Activate() { redrawPlot(); }
void Form1::Form_Paint() { redrawPlot(); }

void Form1::File1_DblClick() {
    state_.DataFile = file1_->fileSystemName();
    loadChosenFile();
}

void Form1::loadChosenFile() {
    if (!MyInit()) return;
    gridUnderObservations_ = false;
    MyFrame(state_, *canvas_);
    applyLoad();
    MyDiagram(state_, *canvas_);
    MyGrid(state_, *canvas_);
    // The grid's label boxes, drawn after the observations, hide those beneath them.
    redrawGridLabels(state_, *canvas_);
    publish();
}

void Form1::Command1_Click() {
    if (minimised()) return;
    if (errorPatternReason_) {
        // A fit of the error pattern would print a formula for data nobody has; state and picture
        // stay as they are.
        showText(errorPatternRefusalText(*errorPatternReason_, language_));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    canvas_->clear();
    FitOutcome outcome = MyBrain(state_, *random_);
    if (outcome.status == FitStatus::Refused) {
        // Nothing was fitted: the picture on show stays as it was (it is not republished) and Text1
        // says why.
        showText(refusalText(outcome, language_));
    } else {
        fitOfLoadedData_ = true;
        frequencies_.reset();
        leavePhasePlot();
        gridUnderObservations_ = true;
        MyFrame(state_, *canvas_);
        MyGrid(state_, *canvas_);
        MyDiagram(state_, *canvas_);
        MyGraph(state_, *canvas_);
        redrawGridLabels(state_, *canvas_);  // digits over markers and curves
        addDataCutWarning(outcome.assessment, lastLoad_);
        addTableWarnings(outcome.assessment, lastLoad_);
        resultOfTheFit_ = resultText(state_, outcome.assessment, language_);
        lastFit_ = std::move(outcome);
        showText(resultOfTheFit_);
        publish();
    }
    QApplication::restoreOverrideCursor();
    emit analysisChanged();
}

void Form1::Dir1_Change() {
    file1_->setPath(dir1_->fileSystemPath());
    state_.DataDir = dir1_->fileSystemPath().native();
}

void Form1::Drive1_Change() {
    drive1_->setDrive(QString::fromStdString(state_.DataDrive));
    dir1_->setPath(DriveList::currentDirectoryOf(drive1_->drive()));
    Dir1_Change();
}

// ---- steps ----------------------------------------------------------------------------------

// Told the minimum, the window system stops a drag of the window's edges there. The correction
// MyInit makes on its own can be overruled by a window manager in the middle of a drag, which
// leaves controls and picture laid out for a size the window does not have.
void Form1::tellMinimumSize() {
    const int outer = minimumOuterPixels(twipsPerPixel());
    const QSize decoration = frameGeometry().size() - size();
    const QSize minimum(std::max(outer - decoration.width(), 0), std::max(outer - decoration.height(), 0));
    if (minimumSize() != minimum) setMinimumSize(minimum);
}

bool Form1::MyInit() {
    tellMinimumSize();
    LayoutInput input;
    input.twipsPerPixel = twipsPerPixel();
    const QSize outer = frameGeometry().size();
    input.outerWidthTwips = outer.width() * input.twipsPerPixel;
    input.outerHeightTwips = outer.height() * input.twipsPerPixel;
    input.clientWidth = width();
    input.clientHeight = height();
    input.commandWidth = command1_->width();
    input.commandHeight = command1_->height();
    input.driveHeight = drive1_->height();

    WindowLayout layout = velmora::MyInit(state_, input);
    if (layout.outerWidth || layout.outerHeight) {
        // Growing the window raises a resize of its own, which lays out and draws at the new size;
        // this run then carries on with that size too.
        const QSize decoration = outer - size();
        QSize client = size();
        if (layout.outerWidth) client.setWidth(layout.outerWidth->pixels - decoration.width());
        if (layout.outerHeight) client.setHeight(layout.outerHeight->pixels - decoration.height());
        resize(client);
        input.outerWidthTwips = frameGeometry().width() * input.twipsPerPixel;
        input.outerHeightTwips = frameGeometry().height() * input.twipsPerPixel;
        input.clientWidth = client.width();
        input.clientHeight = client.height();
        layout = velmora::MyInit(state_, input);
    }
    if (layout.clientEmpty || minimised()) return false;

    place(command1_, layout.command1);
    place(command2_, layout.command2);
    place(command3_, layout.command3);
    place(command4_, layout.command4);
    drive1_->move(layout.drive1.left, layout.drive1.top);
    drive1_->resize(layout.drive1.width, drive1_->height());
    place(dir1_, layout.dir1);
    place(file1_, layout.file1);
    place(text1_, layout.text1);

    const QSize client(input.clientWidth, input.clientHeight);
    if (canvas_->image().size() != client) canvas_ = std::make_unique<ImageCanvas>(client);
    return true;
}

void Form1::redrawPlot() {
    if (!MyInit()) return;
    gridUnderObservations_ = false;
    drawPlot(*canvas_);
    publish();
    // The bands the frame holds change with its height: the line saying which are shown follows.
    if (shownProcessesText() != bandsLine_) showText(text1Body_);
}

void Form1::drawPlot(Canvas& canvas) {
    if (phasePlot_) {
        MyPhasePlot(state_, canvas);
        return;
    }
    MyFrame(state_, canvas);
    if (gridUnderObservations_) {
        MyGrid(state_, canvas);
        MyDiagram(state_, canvas);
    } else {
        MyDiagram(state_, canvas);
        MyGrid(state_, canvas);
    }
    if (fitOfLoadedData_ && frequencies_) {
        const MultiFrequencyFit& model = *frequencies_;
        MyGraph(state_, canvas, [&model](int p, double t) { return modelValue(model, p, t); });
    } else if (fitOfLoadedData_) {
        MyGraph(state_, canvas);
    }
    redrawGridLabels(state_, canvas);
}

bool Form1::canAddFrequency() const {
    return fitOfLoadedData_ && lastFit_.status == FitStatus::Fitted && !errorPatternReason_ &&
           (!frequencies_ || frequencies_->count() < kMaxFrequencies);
}

bool Form1::addFrequency() {
    if (!canAddFrequency()) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const MultiFrequencyFit current = frequencies_ ? *frequencies_ : fitFrequencies(state_, {.count = 1});
    // Asked for by name, the next frequency is taken whatever its false-alarm probability.
    std::optional<MultiFrequencyFit> next = velmora::addFrequency(state_, current, {.count = current.count() + 1});
    QApplication::restoreOverrideCursor();
    if (!next || next->count() <= current.count()) return false;
    frequencies_ = std::move(next);
    showFrequencies();
    return true;
}

void Form1::removeFrequency() {
    if (!frequencies_) return;
    MultiFrequencyFit fewer = removeLastFrequency(state_, *frequencies_);
    if (fewer.count() > 1) {
        frequencies_ = std::move(fewer);
    } else {
        frequencies_.reset();
    }
    showFrequencies();
}

// The model on show in the curves and Text1: the whole model, or the fit button's result.
void Form1::showFrequencies() {
    leavePhasePlot();
    showText(frequencies_ ? frequenciesText(*frequencies_, language_) : resultOfTheFit_);
    redrawPlot();
    emit analysisChanged();
}

QRect Form1::plotRect() const {
    // The frame's corners on whole pixels, as the canvas rounds them (halves upward).
    const auto pixel = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    const QRect frame(QPoint(pixel(state_.FrameLeft), pixel(state_.FrameTop)),
                      QPoint(pixel(state_.FrameRight), pixel(state_.FrameBottom)));
    return frame.intersected(shown_.rect());
}

bool Form1::canShowPhasePlot() const { return fitOfLoadedData_ && canFoldOnPhase(state_); }

void Form1::setPhasePlot(bool on) {
    if (on == phasePlot_ || (on && !canShowPhasePlot())) return;
    phasePlot_ = on;
    redrawPlot();
    emit analysisChanged();
}

// The phase plot leaves phase scales in the state; the fit button draws the grid before
// MyDiagram computes the time scales again, so they are put back first.
void Form1::leavePhasePlot() {
    if (!phasePlot_) return;
    phasePlot_ = false;
    MyScale(state_);
}

bool Form1::openFile(const QString& path) { return openFile(std::filesystem::path(QFile::encodeName(path).toStdString())); }

bool Form1::openFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(path, error).lexically_normal();
    const std::string name = file.filename().native();
    const bool table = readsAsTable(name, {});
    if (error || !(FileList::matchesPattern(name) || table) || !std::filesystem::exists(file, error) ||
        std::filesystem::is_directory(file, error))
        return false;
    const std::filesystem::path directory = file.parent_path();
    {
        // A pick in Drive1 returns it to the start-up drive; this is no pick, only a move.
        const QSignalBlocker quiet(drive1_);
        drive1_->setDrive(DriveList::driveOf(directory));
    }
    dir1_->setFileSystemPath(directory);
    Dir1_Change();  // lists the directory afresh even when Dir1 was there already
    if (table) {
        // File1 lists observation files only: the table is loaded by name from its directory.
        state_.DataFile = name;
        loadChosenFile();
        return true;
    }
    if (!file1_->selectFileSystemName(name)) return false;
    File1_DblClick();
    return true;
}

void Form1::publish() {
    shown_ = canvas_->image();
    update();
}

void Form1::applyLoad() {
    const ReadOutcome outcome = MyRead(state_, *random_, loadOptions_);
    fitOfLoadedData_ = false;
    errorPatternReason_.reset();
    if (outcome.source == DataSource::Error) errorPatternReason_ = outcome.problem;
    lastLoad_ = outcome;
    lastFit_ = {};
    resultOfTheFit_.clear();
    frequencies_.reset();
    phasePlot_ = false;
    setWindowTitle(QString::fromStdString(outcome.caption));
    showText(loadText(outcome, language_));
    Dispersions(state_);
    emit analysisChanged();
}

// Which processes have a band, when the frame cannot give every one a readable band.
std::string Form1::shownProcessesText() const {
    const int shown = plottedProcessCount(state_);
    if (shown >= state_.ProcessCount) return {};
    return message(Message::BandsShown, language_, {std::to_string(shown), std::to_string(state_.ProcessCount)}) +
           "\r\n\r\n";
}

void Form1::showText(const std::string& text) {
    text1Body_ = text;
    bandsLine_ = shownProcessesText();
    QString shown = QString::fromStdString(bandsLine_ + text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text1_->showText(shown);
}

// ---- window events --------------------------------------------------------------------------

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated_) {
        activated_ = true;
        systemPaintDue_ = true;
        // Expose events arrive at the native window only; they are how the window system asks for
        // content it lost (an uncovered part, a restore).
        if (windowHandle() != nullptr) windowHandle()->installEventFilter(this);
        Form_Activate();
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        systemPaintDue_ = true;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) systemPaintDue_ = true;
    }
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
    const QRectF frame(QPointF(state_.FrameLeft, state_.FrameTop), QPointF(state_.FrameRight, state_.FrameBottom));
    if (!frame.contains(event->pos())) {
        event->ignore();
        return;
    }
    actions_->plotMenu()->popup(event->globalPos());
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
    const std::filesystem::path file = droppedFile(event->mimeData());
    if (file.empty()) return;
    event->acceptProposedAction();
    actions_->open(file);
}

void Form1::paintEvent(QPaintEvent*) {
    if (systemPaintDue_) {
        systemPaintDue_ = false;
        Form_Paint();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
}

}  // namespace velmora
