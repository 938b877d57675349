#pragma once

#include <QListWidget>
#include <QString>

namespace velmora {

// The directory list: the path from the root down to the current directory, then the current
// directory's subdirectories. Activating an entry (double-click or Enter) makes it the path.
// Setting the path raises `changed` only when the path changes.
class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryList(QWidget* parent = nullptr);

    [[nodiscard]] QString path() const { return path_; }
    void setPath(const QString& path);

signals:
    void changed();

private:
    void fill();

    QString path_;
};

}  // namespace velmora
