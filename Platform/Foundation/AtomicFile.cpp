#include "Platform/Foundation/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::string errnoText(const std::string& what, int error = errno) {
    return what + ": " + std::strerror(error);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}
} // namespace

std::optional<std::string> syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errnoText("open " + folder.string());
    std::optional<std::string> failure;
    if (::fsync(fd) != 0)
        failure = errnoText("fsync " + folder.string());
    ::close(fd);
    return failure;
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                               const std::filesystem::path& temporary) {
    // A stray temporary file of an interrupted write is simply overwritten.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errnoText("open " + temporary.string());
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    std::optional<std::string> failure;
    if (!writeAll(fd, bytes))
        failure = errnoText("write " + temporary.string());
    else if (::fsync(fd) != 0)
        failure = errnoText("fsync " + temporary.string());
    if (::close(fd) != 0 && !failure)
        failure = errnoText("close " + temporary.string());
    if (!failure && ::rename(temporary.c_str(), file.c_str()) != 0)
        failure = errnoText("rename " + temporary.string() + " to " + file.string());
    if (failure) {
        ::unlink(temporary.c_str());
        return failure;
    }
    return syncFolder(file.has_parent_path() ? file.parent_path() : ".");
}

} // namespace platform
