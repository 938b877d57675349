#include "app/periodogram_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/turns.h"
#include "platform/image_canvas.h"
#include "plot/periodogram_plot.h"
#include "report/number_text.h"
#include "app/window_language.h"

namespace velmora {

namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 360;

QString numberText(double value) { return QString::fromStdString(MyStr(value)).trimmed(); }

QString periodText(double b) { return b == 0 ? QStringLiteral("∞") : numberText(kFullTurn / b); }

QLabel* pictureOf(const Periodogram& periodogram, const std::vector<PeriodogramMinimum>& minima, double fittedB) {
    ImageCanvas canvas(QSize(kPictureWidth, kPictureHeight), QColor(Qt::white), QImage(), QFont());
    drawPeriodogram(canvas, kPictureWidth, kPictureHeight, periodogram, minima, fittedB, chosenLanguage());
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(canvas.image()));
    return label;
}

QTableWidget* tableOf(const std::vector<PeriodogramMinimum>& minima) {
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

QString PeriodogramDialog::refusal(const AnalysisState& s, bool errorPatternOnShow) {
    if (errorPatternOnShow)
        return tr("Периодограмма не строится: загружен образец ошибки, а не наблюдения.");
    QStringList constant;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const double d = s.Dispersion(p);
        if (!(d > 0) || !std::isfinite(d)) constant << QString::number(p);
    }
    if (!constant.isEmpty())
        return tr("Периодограмма не строится: у процессов %1 нет разброса значений, по которому можно "
                  "судить об отклонении.").arg(constant.join(QStringLiteral(", ")));
    if (!(timeSpan(s) > 0)) return tr("Периодограмма не строится: все наблюдения сделаны в одно время.");
    return {};
}

PeriodogramDialog::PeriodogramDialog(const AnalysisState& s, double fittedB, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Периодограмма"));
    const Periodogram periodogram = computePeriodogram(s);
    minima_ = periodogramMinima(s, periodogram);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Общее относительное отклонение лучших функций при каждой частоте B. "
                                    "Кружки — минимумы, синяя линия — подобранная частота.")));
    layout->addWidget(pictureOf(periodogram, minima_, fittedB));
    if (fittedB > 0)
        layout->addWidget(new QLabel(tr("Подобранная частота B = %1, период %2")
                                         .arg(numberText(fittedB), periodText(fittedB))));
    layout->addWidget(new QLabel(tr("Минимумы, от самого низкого:")));
    table_ = tableOf(minima_);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace velmora
