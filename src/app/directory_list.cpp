/*
 * Keeps a directory list in step with one current path held as raw file system bytes. Setting a
 * path cleans it and, only when the cleaned path differs from the current one, rebuilds the list
 * and raises changed. A rebuild lists each ancestor from the root down, indented two spaces per
 * level, then the visible subdirectories one level deeper. Each item stores its path bytes, and
 * activating an item sets that path.
 */
#include "app/directory_list.h"

#include <QByteArray>
#include <QFile>
#include <QStyle>
#include <algorithm>
#include <system_error>
#include <vector>

namespace velmora {

namespace {

constexpr int kPathRole = Qt::UserRole;

QString shown(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

QByteArray bytesOf(const std::filesystem::path& path) { return QByteArray::fromStdString(path.native()); }

// Absolute, without "." or ".." and without a trailing separator; symbolic links are kept as named.
std::filesystem::path cleaned(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the absolute form cannot be made, the path is kept as given, so it may stay relative.
    if (error) absolute = path;
    absolute = absolute.lexically_normal();
    // A trailing separator leaves an empty file name, so "/a/b/" becomes "/a/b"; the root has no
    // relative path and is kept.
    if (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
    return absolute;
}

struct Child {
    std::filesystem::path path;
    QString name;
};

// Read from the directory's bytes rather than through QDir, which leaves out every name that is not
// valid text. Hidden directories are left out, as the list always did.
std::vector<Child> subdirectories(const std::filesystem::path& directory) {
    std::vector<Child> children;
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        // An entry whose kind cannot be read counts as not a directory and is skipped.
        if (!it->is_directory(kind)) continue;
        children.push_back({it->path(), QFile::decodeName(QByteArray::fromStdString(name))});
    }
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        // Names that differ only in case, such as "Docs" and "docs", are ordered by their raw
        // bytes, so the order is fixed.
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.path.native() < b.path.native();
    });
    return children;
}

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The stored bytes go back unchanged, so a name that is not valid text can still be
        // entered.
        setFileSystemPath(item->data(kPathRole).toByteArray().toStdString());
    });
}

QString DirectoryList::path() const { return shown(path_); }

void DirectoryList::setPath(const QString& path) { setFileSystemPath(QFile::encodeName(path).toStdString()); }

void DirectoryList::setFileSystemPath(const std::filesystem::path& path) {
    const std::filesystem::path clean = cleaned(path);
    // Paths are compared after cleaning, so "/a/./b" while at "/a/b" rebuilds nothing and emits
    // nothing.
    if (clean == path_) return;
    path_ = clean;
    fill();
    emit changed();
}

void DirectoryList::fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);

    std::vector<std::filesystem::path> chain;  // root first
    // The walk stops at the first path without a relative part, the root, which is still listed.
    for (std::filesystem::path dir = path_;; dir = dir.parent_path()) {
        chain.insert(chain.begin(), dir);
        if (!dir.has_relative_path()) break;
    }
    int depth = 0;
    for (const std::filesystem::path& ancestor : chain) {
        const QString name = ancestor.has_relative_path() ? shown(ancestor.filename()) : shown(ancestor);
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(kPathRole, bytesOf(ancestor));
        ++depth;
    }
    // The last ancestor is the current directory itself.
    setCurrentRow(count() - 1);

    for (const Child& child : subdirectories(path_)) {
        auto* item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + child.name, this);
        item->setData(kPathRole, bytesOf(child.path));
    }
}

}  // namespace velmora
