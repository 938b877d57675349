#include "app/file_list.h"

#include <QDir>
#include <QKeyEvent>

namespace velmora {

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit doubleClicked(); });
}

void FileList::setPath(const QString& directory) {
    path_ = directory;
    clear();
    // System entries (pipes, sockets) are listed too: the reader refuses what is not a regular file
    // with a message, which tells the user more than an entry that silently is not there.
    const QDir dir(directory, QStringLiteral("*.txt"), QDir::Name | QDir::IgnoreCase,
                   QDir::Files | QDir::System);
    addItems(dir.entryList());
}

QString FileList::fileName() const {
    const QListWidgetItem* item = currentItem();
    return item != nullptr && item->isSelected() ? item->text() : QString();
}

void FileList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() != nullptr) {
        emit doubleClicked();
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace velmora
