/*
 * Fills a combo box with the root paths of ready mounted volumes and selects the one holding the
 * process's current directory. Index changes are re-emitted as `changed`. The static helpers map a
 * path to its volume root, and a volume root back to the directory to start in.
 */
#include "app/drive_list.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <algorithm>

namespace velmora {

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady()) roots << volume.rootPath();
    }
    const QString home = driveOf(QDir::currentPath());
    // The current directory's drive is appended if no ready volume reported it, so indexOf below
    // always finds it and the starting selection is never -1.
    if (!roots.contains(home)) roots << home;
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    addItems(roots);
    setCurrentIndex(static_cast<int>(roots.indexOf(home)));
    // Connected only after the starting index is set, so building the list raises no `changed`.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
}

QString DriveList::drive() const { return currentText(); }

void DriveList::setDrive(const QString& drive) {
    int index = findText(drive);
    if (index < 0) {
        addItem(drive);
        index = count() - 1;
    }
    setCurrentIndex(index);  // raises `changed` only when the index moves
}

QString DriveList::driveOf(const QString& path) {
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QDir::rootPath();
}

// QStorageInfo takes text; a path that is not valid text is looked up by its nearest ancestor that is.
QString DriveList::driveOf(const std::filesystem::path& path) {
    std::filesystem::path known = path;
    // Climbs toward the root while the bytes do not survive a decode/encode round trip; the root
    // has no relative path, so the loop always stops.
    while (known.has_relative_path() && QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(known.native()))) !=
                                            QByteArray::fromStdString(known.native()))
        known = known.parent_path();
    return driveOf(QFile::decodeName(QByteArray::fromStdString(known.native())));
}

QString DriveList::currentDirectoryOf(const QString& drive) {
    const QString current = QDir::currentPath();
    return driveOf(current) == drive ? current : drive;
}

}  // namespace velmora
