#pragma once

// The main window: it owns the analysis state, the eight controls and the canvas it shows, and its
// event handlers only sequence the core operations. Handlers keep the program's own names.

#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/analysis_state.h"
#include "data/reader.h"
#include "app/directory_list.h"
#include "app/drive_list.h"
#include "app/file_list.h"
#include "app/text_wrapping.h"
#include "app/window_language.h"
#include "core/layout.h"
#include "platform/image_canvas.h"
#include "core/random_source.h"
#include "fit/multi_frequency.h"
#include "fit/search.h"
#include "plot/canvas.h"

namespace velmora {

class WindowActions;

class Form1 : public QWidget {
    Q_OBJECT
public:
    // The random source is the clock-seeded one unless a test brings its own.
    explicit Form1(std::unique_ptr<RandomSource> random = std::make_unique<Mt24RandomSource>(),
                   QWidget* parent = nullptr);
    ~Form1() override;

    void Form_Load();
    void Form_Resize();
    void Form_Activate();
    void Form_Paint();
    void File1_DblClick();
    void Command1_Click();
    void Dir1_Change();
    void Drive1_Change();

    [[nodiscard]] const AnalysisState& state() const { return state_; }
    // The client area's picture as the window shows it.
    [[nodiscard]] const QImage& picture() const { return shown_; }
    [[nodiscard]] QPushButton* command(int number) const;
    [[nodiscard]] DriveList* drive1() const { return drive1_; }
    [[nodiscard]] DirectoryList* dir1() const { return dir1_; }
    [[nodiscard]] FileList* file1() const { return file1_; }
    [[nodiscard]] SpaceWrappedText* text1() const { return text1_; }
    [[nodiscard]] WindowActions* windowActions() const { return actions_; }
    // The language of the core's texts in this window (Text1, the fit button's picture, documents).
    [[nodiscard]] Language language() const { return language_; }

    // Loads `path` as a double-click in File1 does, with Drive1, Dir1 and File1 moved to the file.
    // A table (*.csv, *.tsv), which File1 does not list, is loaded the same way from its directory.
    // False, and nothing changes, when the file is missing, a directory, or neither "*.txt" nor a
    // table. The path as the file system's bytes, or as text in the local encoding of file names.
    bool openFile(const std::filesystem::path& path);
    bool openFile(const QString& path);
    // The plot as the client area shows it now, drawn again on `canvas` (the client area's size).
    void drawPlot(Canvas& canvas);
    // The plot's frame with what it holds, in client-area pixels: what a saved picture shows.
    [[nodiscard]] QRect plotRect() const;

    // Loads read block files whole, without the 10 x 100 cut (tables are always read whole).
    void setReadWhole(bool whole) { loadOptions_.whole = whole; }
    [[nodiscard]] bool readWhole() const { return loadOptions_.whole; }

    // The Fit values describe the loaded data and their curves are on show.
    [[nodiscard]] bool fitOnShow() const { return fitOfLoadedData_; }
    [[nodiscard]] bool errorPatternOnShow() const { return errorPatternReason_.has_value(); }
    [[nodiscard]] const ReadOutcome& lastLoad() const { return lastLoad_; }
    [[nodiscard]] const FitOutcome& lastFit() const { return lastFit_; }
    // The text the last fit gave Text1 (CR LF line ends), as the saved result carries it.
    [[nodiscard]] const std::string& resultOfTheFit() const { return resultOfTheFit_; }

    // A model of several shared frequencies beside the fit button's single one: a further frequency
    // from the residuals, all refitted together; the last one taken away again. The curves and
    // Text1 show the whole model while it holds more than one frequency; the fit button, a load or
    // a removal down to one frequency returns to the single fit as the button left it.
    [[nodiscard]] bool canAddFrequency() const;
    [[nodiscard]] bool canRemoveFrequency() const { return frequencies_.has_value(); }
    // False, and nothing changes, when the residuals offer no further frequency.
    bool addFrequency();
    void removeFrequency();
    // The model on show when it holds more than one frequency.
    [[nodiscard]] const std::optional<MultiFrequencyFit>& frequencies() const { return frequencies_; }

    // The observations folded on the fitted period instead of plotted over time. Only a fit on show
    // can be folded; a load or a fit returns to the plot over time.
    [[nodiscard]] bool canShowPhasePlot() const;
    [[nodiscard]] bool phasePlot() const { return phasePlot_; }
    void setPhasePlot(bool on);

signals:
    // A load, a fit or a change of the plot: what the actions may do has changed.
    void analysisChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    void createText1Menus();
    void showText1Menu(const QPoint& at);
    void showScrollBarMenu(const QPoint& at);
    // Lays the window out; false when the client area is empty (minimised) and nothing may be drawn.
    bool MyInit();
    void tellMinimumSize();
    void redrawPlot();  // MyInit, then the plot as drawPlot draws it
    void leavePhasePlot();
    void publish();     // shows what the canvas holds now
    // Text1 shows `text`, after a line saying which processes have a band when not all have one.
    void showText(const std::string& text);
    void applyLoad();   // MyRead's caption and text, then Dispersions
    void loadChosenFile();  // a double-click's steps for the file DataFile names
    [[nodiscard]] std::string shownProcessesText() const;
    [[nodiscard]] double twipsPerPixel() const;
    [[nodiscard]] bool minimised() const;

    AnalysisState state_;
    LoadOptions loadOptions_;
    const Language language_ = chosenLanguage();
    std::unique_ptr<RandomSource> random_;
    std::unique_ptr<ImageCanvas> canvas_;
    QImage shown_;  // what the client area shows: the canvas as the last completed handler left it
    std::string text1Body_;  // what Text1 shows below the line on the bands
    std::string bandsLine_;  // that line as Text1 shows it now (empty when every process has a band)

    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    QPushButton* command4_ = nullptr;
    DriveList* drive1_ = nullptr;
    DirectoryList* dir1_ = nullptr;
    FileList* file1_ = nullptr;
    SpaceWrappedText* text1_ = nullptr;

    // The Fit values belong to the loaded data, so their curves are part of the picture.
    bool fitOfLoadedData_ = false;
    // Why the last load ended in the error pattern; absent when it loaded data.
    std::optional<LoadProblem> errorPatternReason_;
    ReadOutcome lastLoad_;  // what the last load left out, for the fit's warnings
    FitOutcome lastFit_;
    std::string resultOfTheFit_;
    std::optional<MultiFrequencyFit> frequencies_;  // only while it holds two frequencies or more
    void showFrequencies();
    bool phasePlot_ = false;
    // The fit button draws the grid before the observations, every other redraw after them.
    bool gridUnderObservations_ = false;
    WindowActions* actions_ = nullptr;

    bool activated_ = false;
    bool systemPaintDue_ = false;  // the next paint is the window system's, not our own request
};

}  // namespace velmora
