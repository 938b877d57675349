#pragma once

#include <QListWidget>
#include <QString>
#include <filesystem>
#include <string>

namespace velmora {

// The file list: the "*.txt" entries of one directory. A single click only selects; a double-click
// or Enter on a selected entry raises `doubleClicked`. Entries keep the bytes the file system knows
// them by, so a name that is not valid text still opens.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    void setPath(const std::filesystem::path& directory);
    // The selected entry's bare name as shown; empty when nothing is selected.
    [[nodiscard]] QString fileName() const;
    // The selected entry's bare name as the file system's bytes; empty when nothing is selected.
    [[nodiscard]] std::string fileSystemName() const;
    // Selects the entry known by these bytes; false when the list does not hold it.
    bool selectFileSystemName(const std::string& name);
    // Whether a file of this name (the file system's bytes) belongs in the list.
    [[nodiscard]] static bool matchesPattern(const std::string& name);

signals:
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] const QListWidgetItem* selectedEntry() const;
    void loadIfSelected();

};

}  // namespace velmora
