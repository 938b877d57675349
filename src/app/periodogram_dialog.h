#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "core/analysis_state.h"
#include "fit/periodogram.h"

class QTableWidget;

namespace velmora {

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

private:
    std::vector<PeriodogramMinimum> minima_;
    QTableWidget* table_ = nullptr;
};

}  // namespace velmora
