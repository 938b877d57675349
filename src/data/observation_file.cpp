#include "data/observation_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// Stable English wording for the usual causes; the system's own text otherwise.
std::string describeError(int error) {
    switch (error) {
        case ENOENT: return "the file does not exist";
        case EACCES:
        case EPERM: return "permission denied";
        case EISDIR: return "it is a directory";
        case ENOTDIR: return "a part of the path is not a directory";
        case ENAMETOOLONG: return "the path is too long";
        case ELOOP: return "too many symbolic links in the path";
        case EIO: return "input/output error";
        default: return std::strerror(error);
    }
}

std::string cannotRead(const std::string& why) { return "The file cannot be read: " + why + "."; }

std::string describeKind(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

}  // namespace

ObservationFile::ObservationFile(const std::string& path) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below anyway.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        reason_ = cannotRead(describeError(errno));
        return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        reason_ = cannotRead(describeError(errno));
        ::close(descriptor);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        reason_ = cannotRead(describeKind(status.st_mode));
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
        if (got >= 0) return {buffer_.data(), static_cast<std::size_t>(got)};
        if (errno == EINTR) continue;
        reason_ = cannotRead(describeError(errno));
        return {};
    }
}

}  // namespace velmora
