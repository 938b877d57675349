#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <vector>

#include "core/analysis_state.h"
#include "fit/periodogram.h"

class QTableWidget;

namespace velmora {

// The periodogram's picture, drawn afresh at the widget's size whenever that changes.
class PeriodogramPicture final : public QWidget {
    Q_OBJECT
public:
    // levels: deviations drawn as dashed lines (the depths of given false-alarm probabilities).
    PeriodogramPicture(Periodogram periodogram, std::vector<PeriodogramMinimum> minima, double fittedB,
                       std::vector<double> levels = {}, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    // The picture at the widget's present size.
    [[nodiscard]] const QImage& picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Periodogram periodogram_;
    std::vector<PeriodogramMinimum> minima_;
    double fittedB_ = 0;
    std::vector<double> levels_;
    QImage picture_;
};

// The periodogram of the loaded observations: the picture, its lowest minima (B, period,
// deviation) and, when a fit is on show, the fitted B.
class PeriodogramDialog final : public QDialog {
    Q_OBJECT
public:
    // fittedB <= 0: no fit on show.
    PeriodogramDialog(const AnalysisState& s, double fittedB, QWidget* parent = nullptr);

    // Why these observations have no periodogram, or empty when they have one.
    [[nodiscard]] static QString refusal(const AnalysisState& s, bool errorPatternOnShow);

    [[nodiscard]] const std::vector<PeriodogramMinimum>& minima() const { return minima_; }
    [[nodiscard]] QTableWidget* minimaTable() const { return table_; }
    [[nodiscard]] PeriodogramPicture* picture() const { return picture_; }

private:
    std::vector<PeriodogramMinimum> minima_;
    PeriodogramPicture* picture_ = nullptr;
    QTableWidget* table_ = nullptr;
};

}  // namespace velmora
