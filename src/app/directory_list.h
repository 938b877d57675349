#pragma once

#include <QListWidget>
#include <QString>
#include <filesystem>

namespace velmora {

// The directory list: the path from the root down to the current directory, then the current
// directory's subdirectories. Activating an entry (double-click or Enter) makes it the path.
// Setting the path raises `changed` only when the path changes. Paths are kept as the file system's
// bytes, so a directory whose name is not valid text is listed and can be entered.
class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryList(QWidget* parent = nullptr);

    // The path as shown (a name that is not valid text shows replacement characters).
    [[nodiscard]] QString path() const;
    [[nodiscard]] const std::filesystem::path& fileSystemPath() const { return path_; }
    void setPath(const QString& path);
    void setFileSystemPath(const std::filesystem::path& path);

signals:
    void changed();

private:
    void fill();

    std::filesystem::path path_;
};

}  // namespace velmora
