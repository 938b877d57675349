#pragma once

#include <QComboBox>
#include <QString>
#include <filesystem>

namespace velmora {

// The drive list: on Linux a drive is a mounted volume, named by its root path. Setting the drive
// programmatically raises `changed` just as a pick by the user does, and only when it changes.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    [[nodiscard]] QString drive() const;
    void setDrive(const QString& drive);

    // The drive's current directory: the process's current directory when it lies on that drive,
    // otherwise the drive's root.
    [[nodiscard]] static QString currentDirectoryOf(const QString& drive);
    [[nodiscard]] static QString driveOf(const QString& path);
    // The drive of a path given as the file system's bytes, which need not be valid text.
    [[nodiscard]] static QString driveOf(const std::filesystem::path& path);

signals:
    void changed();
};

}  // namespace velmora
