/*
 * Writes a byte array to a path in full or not at all. WholeFileWriter decides once, when
 * constructed, whether the path names something other than a regular file or directory. stage then
 * either keeps the bytes or writes them into a QSaveFile. commit either writes the kept bytes
 * straight to the path or makes the QSaveFile replace the target. Each failure stores the system's
 * reason in error_.
 */
#include "platform/whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

// The system's reason for the failed call, or the device's own text when errno says nothing.
QString reasonOf(int error, const QFileDevice& file) {
    if (error != 0) return QString::fromLocal8Bit(std::strerror(error));
    return file.errorString();
}

bool isSpecialFile(const QString& path) {
    // A path that does not exist yet fails stat and is handled as a regular file.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

// errno of the failure, 0 on success.
int writeAll(QFileDevice& file, const QByteArray& bytes) {
    // errno is reset first so that a stale value is never reported. A short write or failed flush
    // that sets no errno reports EIO.
    errno = 0;
    if (file.write(bytes) == bytes.size() && file.flush()) return 0;
    return errno != 0 ? errno : EIO;
}

}  // namespace

WholeFileWriter::WholeFileWriter(QString path) : path_(std::move(path)), special_(isSpecialFile(path_)) {}

WholeFileWriter::~WholeFileWriter() {
    // A QSaveFile that was staged but never committed drops its temporary file here.
    if (file_) file_->cancelWriting();
}

bool WholeFileWriter::stage(const QByteArray& bytes) {
    if (special_) {
        pending_ = bytes;
        return true;
    }
    file_ = std::make_unique<QSaveFile>(path_);
    // Never fall back to writing the file itself in place.
    file_->setDirectWriteFallback(false);
    errno = 0;
    if (!file_->open(QIODevice::WriteOnly)) {
        error_ = reasonOf(errno, *file_);
        file_.reset();
        return false;
    }
    if (const int cause = writeAll(*file_, bytes); cause != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(cause));
        file_->cancelWriting();
        file_.reset();
        return false;
    }
    return true;
}

bool WholeFileWriter::commit() {
    if (special_) {
        QFile file(path_);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            error_ = reasonOf(errno, file);
            return false;
        }
        if (const int cause = writeAll(file, pending_); cause != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(cause));
            return false;
        }
        return true;
    }
    // Without a successful stage there is nothing to commit, and error_ keeps the reason stage
    // gave.
    if (!file_) return false;
    errno = 0;
    const bool committed = file_->commit();
    if (!committed) error_ = reasonOf(errno, *file_);
    // The file is released after commit whatever the outcome, so the destructor has nothing to
    // cancel and a second commit returns false.
    file_.reset();
    return committed;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    WholeFileWriter writer(path);
    if (writer.stage(bytes) && writer.commit()) return true;
    if (error != nullptr) *error = writer.error();
    return false;
}

}  // namespace velmora
