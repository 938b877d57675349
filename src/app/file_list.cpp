#include "app/file_list.h"

#include <QByteArray>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velmora {

namespace {

constexpr int kBytesRole = Qt::UserRole;

struct Entry {
    QByteArray bytes;
    QString shown;
};

bool hasTxtSuffix(const std::string& name) {
    constexpr std::string_view suffix = ".txt";
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char want, char got) {
                          return want == (got >= 'A' && got <= 'Z' ? static_cast<char>(got - 'A' + 'a') : got);
                      });
}

// Read from the directory's bytes rather than through QDir, which decodes every name as text and
// so can neither match nor reopen a name that is not valid UTF-8. Hidden entries and directories
// are left out; anything else (pipes, sockets, broken links) is listed: the reader refuses what is
// not a regular file with a message, which tells the user more than an entry that is not there.
std::vector<Entry> txtEntries(const std::filesystem::path& directory) {
    std::vector<Entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (!FileList::matchesPattern(name)) continue;
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        const QByteArray bytes = QByteArray::fromStdString(name);
        entries.push_back({bytes, QFile::decodeName(bytes)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.bytes < b.bytes;
    });
    return entries;
}

}  // namespace

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, &FileList::loadIfSelected);
}

void FileList::setPath(const std::filesystem::path& directory) {
    clear();
    for (const Entry& entry : txtEntries(directory)) {
        auto* item = new QListWidgetItem(entry.shown, this);
        item->setData(kBytesRole, entry.bytes);
    }
}

const QListWidgetItem* FileList::selectedEntry() const {
    const QListWidgetItem* item = currentItem();
    return item != nullptr && item->isSelected() ? item : nullptr;
}

QString FileList::fileName() const {
    const QListWidgetItem* item = selectedEntry();
    return item != nullptr ? item->text() : QString();
}

std::string FileList::fileSystemName() const {
    const QListWidgetItem* item = selectedEntry();
    return item != nullptr ? item->data(kBytesRole).toByteArray().toStdString() : std::string();
}

bool FileList::selectFileSystemName(const std::string& name) {
    const QByteArray bytes = QByteArray::fromStdString(name);
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* entry = item(row);
        if (entry->data(kBytesRole).toByteArray() != bytes) continue;
        setCurrentItem(entry);
        entry->setSelected(true);
        scrollToItem(entry);
        return true;
    }
    return false;
}

bool FileList::matchesPattern(const std::string& name) {
    return !name.empty() && name.front() != '.' && hasTxtSuffix(name);
}

// Loading with no entry selected would read no file at all and build the demonstration set in
// place of the user's data.
void FileList::loadIfSelected() {
    if (selectedEntry() != nullptr) emit doubleClicked();
}

void FileList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        loadIfSelected();
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace velmora
