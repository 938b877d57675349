/*
 * Forwards each FileChooser request to Qt's static file dialogs, which return an empty string on
 * cancel; the save dialog writes the filter left selected through `chosenFilter`.
 */
#include "app/file_chooser.h"

#include <QFileDialog>

namespace velmora {

QString DialogFileChooser::fileToOpen(QWidget* parent, const QString& title, const QString& directory,
                                      const QString& filters) {
    return QFileDialog::getOpenFileName(parent, title, directory, filters);
}

QString DialogFileChooser::fileToSave(QWidget* parent, const QString& title, const QString& suggested,
                                      const QString& filters, QString& chosenFilter) {
    return QFileDialog::getSaveFileName(parent, title, suggested, filters, &chosenFilter);
}

}  // namespace velmora
