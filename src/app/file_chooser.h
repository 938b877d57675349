#pragma once

#include <QString>

class QWidget;

namespace velmora {

// Where the window's actions ask the user for a file. The window uses the platform's file dialogs;
// a test answers in their place.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The file to open, or empty when the user cancels.
    [[nodiscard]] virtual QString fileToOpen(QWidget* parent, const QString& title, const QString& directory,
                                             const QString& filters) = 0;
    // The file to write and, in `chosenFilter`, the filter the user left selected; empty on cancel.
    [[nodiscard]] virtual QString fileToSave(QWidget* parent, const QString& title, const QString& suggested,
                                             const QString& filters, QString& chosenFilter) = 0;
};

class DialogFileChooser final : public FileChooser {
public:
    [[nodiscard]] QString fileToOpen(QWidget* parent, const QString& title, const QString& directory,
                                     const QString& filters) override;
    [[nodiscard]] QString fileToSave(QWidget* parent, const QString& title, const QString& suggested,
                                     const QString& filters, QString& chosenFilter) override;
};

}  // namespace velmora
