/*
 * Opens a path read-only, keeps the descriptor only for a regular file, and turns each failing
 * system call into a CannotRead problem, from errno where there is one and from the file type
 * otherwise. nextChunk then reads into the one fixed buffer, so each returned view is valid only
 * until the next call; the destructor closes the descriptor.
 */
#include "data/observation_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

LoadProblem cannotRead(ReadCause cause, int error = 0) {
    return {.kind = LoadProblemKind::CannotRead, .cause = cause, .systemError = error};
}

LoadProblem describeError(int error) {
    switch (error) {
        case ENOENT: return cannotRead(ReadCause::Missing, error);
        case EACCES:
        case EPERM: return cannotRead(ReadCause::PermissionDenied, error);
        case EISDIR: return cannotRead(ReadCause::IsDirectory, error);
        case ENOTDIR: return cannotRead(ReadCause::PathNotDirectory, error);
        case ENAMETOOLONG: return cannotRead(ReadCause::PathTooLong, error);
        case ELOOP: return cannotRead(ReadCause::TooManyLinks, error);
        case EIO: return cannotRead(ReadCause::InputOutput, error);
        default: return cannotRead(ReadCause::System, error);
    }
}

LoadProblem describeKind(mode_t mode) {
    if (S_ISDIR(mode)) return cannotRead(ReadCause::IsDirectory);
    if (S_ISFIFO(mode)) return cannotRead(ReadCause::NamedPipe);
    if (S_ISCHR(mode) || S_ISBLK(mode)) return cannotRead(ReadCause::Device);
    if (S_ISSOCK(mode)) return cannotRead(ReadCause::Socket);
    return cannotRead(ReadCause::NotRegular);
}

}  // namespace

ObservationFile::ObservationFile(const std::string& path) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below anyway.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        problem_ = describeError(errno);
        return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        problem_ = describeError(errno);
        ::close(descriptor);
        return;
    }
    // An open on a directory or device can succeed, so the kind is checked on the open descriptor,
    // which is closed here since descriptor_ stays -1.
    if (!S_ISREG(status.st_mode)) {
        problem_ = describeKind(status.st_mode);
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

ObservationFile::~ObservationFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::string_view ObservationFile::nextChunk() {
    if (descriptor_ < 0 || failed()) return {};
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer_.data(), buffer_.size());
        // A read of 0 bytes gives the empty view that ends the caller's loop; interrupted reads
        // are retried rather than reported.
        if (got >= 0) return {buffer_.data(), static_cast<std::size_t>(got)};
        if (errno == EINTR) continue;
        problem_ = describeError(errno);
        return {};
    }
}

}  // namespace velmora
