#include "Platform/EventKit/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/EventKit/EventStoreError.h"

namespace platform::eventkit::AtomicFile {

namespace {
[[noreturn]] void fail(const std::string& action, const std::filesystem::path& path, int error = errno) {
    throw EventStoreError(EventStoreErrorCode::writeFailed, action + " " + path.string() + ": " + std::strerror(error));
}

void requirePlainName(const std::string& name) {
    if (!isPlainName(name))
        throw EventStoreError(EventStoreErrorCode::writeFailed, "not a plain file name");
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open", folder);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        fail("sync", folder, error);
}
} // namespace

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void replace(const std::filesystem::path& folder, const std::string& name, std::string_view text) {
    requirePlainName(name);
    std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        fail("create a temporary file in", folder);
    const std::filesystem::path temporary = pattern;
    // A replaced file keeps who may read it; a new one is the user's alone.
    struct stat existing {};
    if (::stat((folder / name).c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        error = errno;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        fail("write", temporary, error);
    }
    if (::rename(temporary.c_str(), (folder / name).c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        fail("rename", temporary, error);
    }
    syncFolder(folder);
}

void remove(const std::filesystem::path& folder, const std::string& name) {
    requirePlainName(name);
    const auto path = folder / name;
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            throw EventStoreError(EventStoreErrorCode::eventNotFound, path.string());
        fail("remove", path);
    }
    syncFolder(folder);
}

void createFolder(const std::filesystem::path& parent, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    requirePlainName(name);
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        fail("create", parent, error.value());
    std::string pattern = (parent / ("." + name + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        fail("create a temporary folder in", parent);
    const std::filesystem::path temporary = pattern;
    try {
        for (const auto& [file, text] : files)
            replace(temporary, file, text);
        if (::rename(temporary.c_str(), (parent / name).c_str()) != 0)
            fail("rename", temporary);
    } catch (...) {
        std::filesystem::remove_all(temporary, error);
        throw;
    }
    syncFolder(parent);
}

} // namespace platform::eventkit::AtomicFile
