/*
 * Takes an exclusive flock on the data folder's .lock file without waiting and hands the
 * descriptor to the returned object, whose destructor closes it and so releases the lock.
 */
#include "Tandri/App/AccountLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace tandri {

std::unique_ptr<AccountLock> AccountLock::tryAcquire(const std::filesystem::path& dataDirectory) {
    std::filesystem::create_directories(dataDirectory);
    const auto file = dataDirectory / ".lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), file.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno and blur "held elsewhere" with a real
        // failure.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return nullptr;
        throw std::system_error(error, std::generic_category(), file.string());
    }
    return std::unique_ptr<AccountLock>(new AccountLock(fd));
}

AccountLock::~AccountLock() {
    ::close(fd_);
}

} // namespace tandri
