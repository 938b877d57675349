#pragma once

#include <QListWidget>
#include <QString>

namespace velmora {

// The file list: the "*.txt" entries of one directory. A single click only selects; a double-click
// (or Enter) on an entry raises `doubleClicked`.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    void setPath(const QString& directory);
    [[nodiscard]] QString path() const { return path_; }
    // The selected entry's bare name; empty when nothing is selected.
    [[nodiscard]] QString fileName() const;

signals:
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString path_;
};

}  // namespace velmora
