#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "core/analysis_state.h"
#include "fit/multi_frequency.h"
#include "fit/periodogram.h"
#include "fit/significance.h"

class QComboBox;
class QLabel;
class QTableWidget;
class QTimer;

namespace velmora {

// The periodogram's picture, drawn afresh at the widget's size whenever that changes.
class PeriodogramPicture final : public QWidget {
    Q_OBJECT
public:
    // levels: deviations drawn as dashed lines (the depths of given false-alarm probabilities).
    // marked: frequencies already in a model, drawn as lines like the fitted one.
    PeriodogramPicture(Periodogram periodogram, std::vector<PeriodogramMinimum> minima, double fittedB,
                       std::vector<double> levels = {}, QWidget* parent = nullptr, std::vector<double> marked = {});

    [[nodiscard]] QSize sizeHint() const override;
    void setLevels(std::vector<double> levels);
    [[nodiscard]] const std::vector<double>& levels() const { return levels_; }
    // The picture at the widget's present size.
    [[nodiscard]] const QImage& picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Periodogram periodogram_;
    std::vector<PeriodogramMinimum> minima_;
    double fittedB_ = 0;
    std::vector<double> levels_;
    std::vector<double> marked_;
    QImage picture_;
};

// The periodogram of the loaded observations: the picture, its lowest minima (B, period,
// deviation) and, when a fit is on show, the fitted B. The dashed lines and the deepest minimum's
// false-alarm probability come from the analytic bound or, by choice, from permutations of the
// values, worked out beside the window.
class PeriodogramDialog final : public QDialog {
    Q_OBJECT
public:
    // fittedB <= 0: no fit on show. With a model of several frequencies, the periodogram of its
    // residuals, its frequencies marked; the false-alarm levels, which describe the data's own
    // periodogram, are then not drawn.
    PeriodogramDialog(const AnalysisState& s, double fittedB, QWidget* parent = nullptr,
                      const MultiFrequencyFit* model = nullptr);
    ~PeriodogramDialog() override;

    // 0: the analytic bound; 1: permutations of the values.
    void chooseFalseAlarm(int choice);
    // Whether the permutations are still being worked out.
    [[nodiscard]] bool resampling() const { return resampling_.valid(); }
    [[nodiscard]] QComboBox* falseAlarmChoice() const { return choice_; }
    [[nodiscard]] QLabel* falseAlarmLabel() const { return fapLabel_; }

    // Why these observations have no periodogram, or empty when they have one.
    [[nodiscard]] static QString refusal(const AnalysisState& s, bool errorPatternOnShow);

    [[nodiscard]] const std::vector<PeriodogramMinimum>& minima() const { return minima_; }
    [[nodiscard]] QTableWidget* minimaTable() const { return table_; }
    [[nodiscard]] PeriodogramPicture* picture() const { return picture_; }
    [[nodiscard]] bool showsResiduals() const { return residuals_; }

private:
    void showLevels(const std::vector<FapLevel>& levels, double fap);
    void collectResampling();

    std::unique_ptr<AnalysisState> state_;  // a copy: the window may load other data meanwhile
    double band_ = 0;
    bool residuals_ = false;
    std::vector<PeriodogramMinimum> minima_;
    PeriodogramPicture* picture_ = nullptr;
    QTableWidget* table_ = nullptr;
    QComboBox* choice_ = nullptr;
    QLabel* fapLabel_ = nullptr;
    QTimer* poll_ = nullptr;
    std::atomic<bool> cancel_{false};
    std::future<Resampled> resampling_;
    std::optional<Resampled> resampled_;
};

}  // namespace velmora
