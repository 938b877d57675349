/*
 * Shows a periodogram in a dialog: the picture, a table of its minima and a false-alarm choice.
 * PeriodogramPicture keeps one rendered image and redraws it only when the widget's size differs
 * or new dashed levels arrive. The dialog computes either the data's own periodogram or, given a
 * multi-frequency model, that of its residuals; in that case the fitted line and the false-alarm
 * levels are left out. Analytic levels are worked out on the GUI thread. Permutation levels run
 * once in a std::async task that reads a private copy of the state, while a 50 ms timer polls for
 * the result and the destructor waits for the task.
 */
#include "app/periodogram_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QHBoxLayout>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "core/turns.h"
#include "fit/measures.h"
#include "fit/significance.h"
#include "platform/image_canvas.h"
#include "plot/periodogram_plot.h"
#include "report/number_text.h"
#include "report/result_text.h"
#include "app/window_language.h"

namespace velmora {

namespace {

// trimmed drops whatever whitespace MyStr puts around the number, so table cells and labels carry
// the bare figure.
QString numberText(double value) { return QString::fromStdString(MyStr(value)).trimmed(); }

// The period is kFullTurn / B, so with B = kFullTurn / 4 it reads 4. B = 0 has no finite period
// and shows as ∞ instead of dividing by zero.
QString periodText(double b) { return b == 0 ? QStringLiteral("∞") : numberText(kFullTurn / b); }

}  // namespace

PeriodogramPicture::PeriodogramPicture(Periodogram periodogram, std::vector<PeriodogramMinimum> minima, double fittedB,
                                       std::vector<double> levels, QWidget* parent, std::vector<double> marked)
    : QWidget(parent),
      periodogram_(std::move(periodogram)),
      minima_(std::move(minima)),
      fittedB_(fittedB),
      levels_(std::move(levels)),
      marked_(std::move(marked)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(320, 180);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize PeriodogramPicture::sizeHint() const { return {640, 360}; }

void PeriodogramPicture::setLevels(std::vector<double> levels) {
    levels_ = std::move(levels);
    // Dropping the image forces picture() to redraw, since its size test alone would not notice
    // new levels at an unchanged size.
    picture_ = QImage();
    update();
}

const QImage& PeriodogramPicture::picture() {
    // A cached image of the widget's size is reused. A resize, or the null image left by
    // setLevels, causes one redraw with the current levels, minima, fitted B and marked
    // frequencies.
    if (picture_.size() != size()) {
        ImageCanvas canvas(size(), QColor(Qt::white), QImage(), font());
        drawPeriodogram(canvas, width(), height(), periodogram_, minima_, fittedB_, chosenLanguage(), levels_,
                        marked_);
        picture_ = canvas.image();
    }
    return picture_;
}

void PeriodogramPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture());
}

namespace {

QTableWidget* tableOf(const std::vector<PeriodogramMinimum>& minima) {
    // Made without a parent; the caller's layout takes ownership. There is one row per minimum, in
    // the order of minima, and no cell can be edited.
    auto* table = new QTableWidget(static_cast<int>(minima.size()), 3);
    table->setHorizontalHeaderLabels({QStringLiteral("B"), PeriodogramDialog::tr("Период"),
                                      PeriodogramDialog::tr("Отклонение")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < table->rowCount(); ++row) {
        const PeriodogramMinimum& m = minima[static_cast<std::size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(numberText(m.B)));
        table->setItem(row, 1, new QTableWidgetItem(periodText(m.B)));
        table->setItem(row, 2, new QTableWidgetItem(numberText(m.deviation)));
    }
    return table;
}

}  // namespace

// The checks run in order and the first that applies answers: an error pattern on show, then
// processes without spread, then a zero time span. An empty string means the dialog may be built.
QString PeriodogramDialog::refusal(const AnalysisState& s, bool errorPatternOnShow) {
    if (errorPatternOnShow)
        return tr("Периодограмма не строится: загружен образец ошибки, а не наблюдения.");
    QStringList constant;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const double d = s.Dispersion(p);
        const bool noWeightedSpread = s.Weighted && !(weightedSpread(s, p) > 0);
        // The negated test also refuses NaN, since !(d > 0) is true for it. Processes without
        // spread are gathered by number, so processes 2 and 4 give the plural message with "2, 4".
        if (!(d > 0) || !std::isfinite(d) || noWeightedSpread) constant << QString::number(p);
    }
    if (constant.size() == 1)
        return tr("Периодограмма не строится: у процесса %1 нет разброса значений, по которому можно "
                  "судить об отклонении.").arg(constant.front());
    if (!constant.isEmpty())
        return tr("Периодограмма не строится: у процессов %1 нет разброса значений, по которому можно "
                  "судить об отклонении.").arg(constant.join(QStringLiteral(", ")));
    if (!(timeSpan(s) > 0)) return tr("Периодограмма не строится: все наблюдения сделаны в одно время.");
    return {};
}

PeriodogramDialog::PeriodogramDialog(const AnalysisState& s, double fittedB, QWidget* parent,
                                     const MultiFrequencyFit* model)
    : QDialog(parent), residuals_(model != nullptr) {
    setWindowTitle(tr("Периодограмма"));
    Periodogram periodogram = residuals_ ? residualPeriodogram(s, *model) : computePeriodogram(s);
    // The data's exact measure says nothing of the residuals' valleys: their minima stay on the grid.
    minima_ = periodogramMinima(s, periodogram, residuals_ ? MinimumPlace::Grid : MinimumPlace::Floor);
    std::vector<double> marked;
    if (residuals_) {
        for (const SharedFrequency& f : model->frequencies) marked.push_back(f.B);
        // In residual mode the model's frequencies are drawn as marked lines instead. The single
        // fitted B is zeroed, so there is no fitted line and no fitted-frequency label below.
        fittedB = 0;
    }

    auto* layout = new QVBoxLayout(this);
    QString caption = residuals_
                          ? tr("Периодограмма остатков после подбора частот: %1. Кружки — минимумы, синие линии — "
                               "принятые частоты.").arg(model->count())
                          : tr("Общее относительное отклонение лучших функций при каждой частоте B. Кружки — минимумы.");
    if (showsFittedLine(periodogram, fittedB)) caption += QLatin1Char(' ') + tr("Синяя линия — подобранная частота.");
    // The copy must exist before chooseFalseAlarm can start the permutation task, which reads
    // *state_ on its own thread.
    state_ = std::make_unique<AnalysisState>(s);
    // Worked out once and shared by the analytic levels, the deepest minimum's probability and the
    // permutations, so every choice describes the same band.
    band_ = bandLimit(s, 0);
    const std::vector<FapLevel> analytic = residuals_ ? std::vector<FapLevel>() : fapLevels(s, band_);
    std::vector<double> levels;
    for (const FapLevel& level : analytic) levels.push_back(level.deviation);
    if (!levels.empty())
        caption += QLatin1Char(' ') + tr("Штриховые линии — глубина, которой чистый шум достигает с вероятностью 0.1, "
                                         "0.01 и 0.001.");
    auto* captionLabel = new QLabel(caption);
    captionLabel->setWordWrap(true);
    layout->addWidget(captionLabel);
    picture_ = new PeriodogramPicture(std::move(periodogram), minima_, fittedB, std::move(levels), nullptr,
                                      std::move(marked));
    layout->addWidget(picture_, 1);
    if (fittedB > 0)
        layout->addWidget(new QLabel(tr("Подобранная частота B = %1, период %2")
                                         .arg(numberText(fittedB), periodText(fittedB))));
    layout->addWidget(new QLabel(tr("Минимумы, от самого низкого:")));
    table_ = tableOf(minima_);
    layout->addWidget(table_);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(new QLabel(tr("Вероятность ложной тревоги:")));
    choice_ = new QComboBox;
    choice_->addItem(tr("по формуле (гауссов шум)"));
    choice_->addItem(tr("по %1 перестановкам значений").arg(kBootstrapResamplings));
    choiceRow->addWidget(choice_);
    fapLabel_ = new QLabel;
    choiceRow->addWidget(fapLabel_, 1);
    layout->addLayout(choiceRow);
    poll_ = new QTimer(this);
    poll_->setInterval(50);
    connect(poll_, &QTimer::timeout, this, &PeriodogramDialog::collectResampling);
    // Connected only after both items are added. The first addItem makes index 0 current and emits
    // the signal, which would otherwise call chooseFalseAlarm during construction.
    connect(choice_, &QComboBox::currentIndexChanged, this, &PeriodogramDialog::chooseFalseAlarm);
    if (residuals_) {
        choice_->setEnabled(false);
    } else {
        // With no minima the probability is only a placeholder, because showLevels then clears the
        // label.
        showLevels(analytic, minima_.empty() ? 1.0 : fapOfDepth(s, band_, minima_.front().deviation));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

PeriodogramDialog::~PeriodogramDialog() {
    // cancel_ is handed to resampledMinima as its stop request. The wait then holds the destructor
    // until the task, which reads state_, band_ and cancel_, has returned.
    cancel_ = true;
    if (resampling_.valid()) resampling_.wait();
}

void PeriodogramDialog::showLevels(const std::vector<FapLevel>& levels, double fap) {
    std::vector<double> depths;
    for (const FapLevel& level : levels) depths.push_back(level.deviation);
    // The dashed lines are replaced even when there are no minima; only the label depends on them.
    picture_->setLevels(std::move(depths));
    if (minima_.empty()) {
        fapLabel_->clear();
        return;
    }
    fapLabel_->setText(tr("Самый глубокий минимум: вероятность ложной тревоги %1")
                           .arg(QString::fromStdString(probabilityText(fap))));
}

void PeriodogramDialog::chooseFalseAlarm(int choice) {
    if (residuals_) return;
    // A call from outside may ask for an index the combo box does not show. Setting it emits
    // currentIndexChanged, which re-enters here with matching values, so the work is done once.
    // Example: with index 0 shown, chooseFalseAlarm(1) sets 1 and returns; the signal then calls
    // chooseFalseAlarm(1), which proceeds.
    if (choice_->currentIndex() != choice) {
        choice_->setCurrentIndex(choice);  // which calls back here
        return;
    }
    if (choice == 0) {
        // The analytic levels are recomputed on each choice rather than cached.
        showLevels(fapLevels(*state_, band_), minima_.empty() ? 1.0 : fapOfDepth(*state_, band_, minima_.front().deviation));
        return;
    }
    // Permutation results are kept in resampled_, so they are computed at most once per dialog.
    if (resampled_) {
        showLevels(resampled_->levels(), resampled_->fap());
        return;
    }
    // A task already running will be shown by collectResampling, so a second request starts
    // nothing.
    if (resampling_.valid()) return;
    choice_->setEnabled(false);
    fapLabel_->setText(tr("Перестановки считаются…"));
    // A fixed seed: the same data give the same lines every time.
    resampling_ = std::async(std::launch::async, [this] {
        return resampledMinima(*state_, band_, kBootstrapResamplings, 1, 0, &cancel_);
    });
    poll_->start();
}

void PeriodogramDialog::collectResampling() {
    // wait_for(0) only asks for the status, so the GUI thread never blocks. Until the result is
    // ready, each 50 ms tick returns here.
    if (!resampling_.valid() || resampling_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    poll_->stop();
    // get() leaves the future invalid, so resampling() reports false and later choices take
    // resampled_.
    resampled_ = resampling_.get();
    choice_->setEnabled(true);
    // The index is checked because chooseFalseAlarm(0) can still switch to the analytic choice
    // while the combo box is disabled.
    if (choice_->currentIndex() == 1) showLevels(resampled_->levels(), resampled_->fap());
}

}  // namespace velmora
