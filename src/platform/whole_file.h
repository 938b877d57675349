#pragma once

// Writing a file in full or not at all: the bytes go to a temporary file beside it that replaces it
// only on commit, once everything was written, so a failure (a full disk, a missing directory, a
// later step of the caller that fails) never leaves a partial file or destroys the one that was
// there. A path that names a device or a pipe (such as /dev/null) has nothing to replace: it is
// written directly, on commit.

#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

namespace velmora {

class WholeFileWriter {
public:
    explicit WholeFileWriter(QString path);
    ~WholeFileWriter();  // without a commit, the file stays as it was
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Writes the whole content aside. False on failure: error() says why.
    bool stage(const QByteArray& bytes);
    // Puts the staged content in place. False on failure: error() says why.
    bool commit();
    // Whether the path is a device or a pipe, which takes the content only at the commit.
    [[nodiscard]] bool streams() const { return special_; }
    // Why the last step failed, in the system's words.
    [[nodiscard]] const QString& error() const { return error_; }

private:
    QString path_;
    bool special_ = false;
    QByteArray pending_;  // for a device or a pipe, written on commit
    std::unique_ptr<QSaveFile> file_;
    QString error_;
};

// Stages and commits at once. On failure `error` (when given) says why.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace velmora
