#pragma once

// What the window offers beside its controls: opening and saving files, copying the result, the
// periodogram, the phase plot and a word about the program. Each is a QAction with its shortcut,
// active anywhere in the window and listed on the plot's context menu.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

#include "app/file_chooser.h"

class QAction;
class QMenu;

namespace velmora {

class Form1;

class WindowActions final : public QObject {
    Q_OBJECT
public:
    explicit WindowActions(Form1& form);
    ~WindowActions() override;

    [[nodiscard]] QAction* openAction() const { return open_; }
    [[nodiscard]] QAction* savePictureAction() const { return savePicture_; }
    [[nodiscard]] QAction* saveResultAction() const { return saveResult_; }
    [[nodiscard]] QAction* copyResultAction() const { return copyResult_; }
    [[nodiscard]] QAction* periodogramAction() const { return periodogram_; }
    [[nodiscard]] QAction* phasePlotAction() const { return phasePlot_; }
    [[nodiscard]] QAction* aboutAction() const { return about_; }
    [[nodiscard]] QAction* addFrequencyAction() const { return addFrequency_; }
    [[nodiscard]] QAction* removeFrequencyAction() const { return removeFrequency_; }
    [[nodiscard]] QAction* readWholeAction() const { return readWhole_; }
    [[nodiscard]] QMenu* plotMenu() const { return plotMenu_; }

    // Tests answer the file dialogs themselves.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);

    // Loads the file (the file system's bytes) as a double-click in File1 does, or says why it cannot.
    void open(const std::filesystem::path& path);
    // Write the picture on show (PNG or SVG) and the fit (JSON or CSV), by the name's suffix; say
    // why when they cannot.
    bool savePictureTo(const QString& path);
    bool saveResultTo(const QString& path);

private:
    QAction* addAction(const QString& text, const QKeySequence& shortcut, void (WindowActions::*slot)());
    void createPlotMenu();
    void chooseFileToOpen();
    void chooseWhereToSavePicture();
    void chooseWhereToSaveResult();
    void copyResult();
    void showPeriodogram();
    void showAbout();
    void addFrequency();
    void removeFrequency();
    void followTheWindow();  // availability and check marks after a load, a fit or a redraw
    [[nodiscard]] QString suggestedName(const QString& suffix) const;
    void tell(QMessageBox::Icon icon, const QString& text);

    Form1& form_;
    std::unique_ptr<FileChooser> chooser_;
    QAction* open_ = nullptr;
    QAction* savePicture_ = nullptr;
    QAction* saveResult_ = nullptr;
    QAction* copyResult_ = nullptr;
    QAction* periodogram_ = nullptr;
    QAction* phasePlot_ = nullptr;
    QAction* about_ = nullptr;
    QAction* readWhole_ = nullptr;
    QAction* addFrequency_ = nullptr;
    QAction* removeFrequency_ = nullptr;
    QMenu* plotMenu_ = nullptr;
};

}  // namespace velmora
