/*
 * Writes, removes and creates files and folders so that a new state appears through a single
 * rename. Content is first completed and synced under a temporary name, then renamed, and the
 * containing folder is synced last. createFolder() builds on replace(), which builds on write();
 * the functions that take a name check it before touching the disk.
 */
#include "Platform/Foundation/AtomicFile.h"

#include "Platform/Foundation/AtomicFileError.h"
#include "Platform/Foundation/Uuid.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::AtomicFile {

namespace {
// The default reads errno at the call, so a caller that makes other system calls first must save
// the error and pass it.
[[noreturn]] void fail(const std::string& action, const std::filesystem::path& path, int error = errno) {
    throw AtomicFileError(AtomicFileErrorCode::failed,
                          action + " " + path.string() + ": " + std::strerror(error));
}

void requirePlainName(const std::string& name) {
    if (!isPlainName(name))
        throw AtomicFileError(AtomicFileErrorCode::notPlainName, "not a plain file name: " + name);
}

// One write() may take only part of the bytes, so the loop drops what was taken and goes on; a
// signal before any byte was taken just repeats the call.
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

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open", folder);
    const bool synced = ::fsync(fd) == 0;
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!synced)
        fail("fsync", folder, error);
}

void write(const std::filesystem::path& file, std::string_view bytes,
           const std::filesystem::path& temporary) {
    // A stray temporary file of an interrupted write is simply overwritten.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail("open", temporary);
    // The mask drops the file type bits from the mode. Without an existing file the 0600 from
    // open() stands.
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    const char* failedStep = nullptr;
    if (!writeAll(fd, bytes))
        failedStep = "write";
    else if (::fsync(fd) != 0)
        failedStep = "fsync";
    // Means something only if a step has failed; close() and unlink() below could change errno
    // before it is reported.
    int error = errno;
    if (::close(fd) != 0 && !failedStep) {
        failedStep = "close";
        error = errno;
    }
    // Renaming before a successful fsync could leave the final name on incomplete content after a
    // crash.
    if (!failedStep && ::rename(temporary.c_str(), file.c_str()) != 0) {
        failedStep = "rename";
        error = errno;
    }
    if (failedStep) {
        ::unlink(temporary.c_str());
        fail(failedStep, temporary, error);
    }
    // A bare file name has an empty parent path, which open() would refuse.
    syncFolder(file.has_parent_path() ? file.parent_path() : ".");
}

void replace(const std::filesystem::path& folder, const std::string& name, std::string_view bytes) {
    requirePlainName(name);
    // The UUID keeps two writers of one name off each other's temporary file, and the shared
    // folder keeps the rename within one file system.
    write(folder / name, bytes, folder / ("." + name + "." + makeUuidString()));
}

void remove(const std::filesystem::path& folder, const std::string& name) {
    requirePlainName(name);
    const auto path = folder / name;
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            throw AtomicFileError(AtomicFileErrorCode::notFound, path.string());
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
    // mkdtemp() needs the six X at the end and overwrites them in place, so pattern holds the real
    // path afterwards.
    std::string pattern = (parent / ("." + name + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        fail("create a temporary folder in", parent);
    const std::filesystem::path temporary = pattern;
    try {
        for (const auto& [file, text] : files)
            replace(temporary, file, text);
        // The rename fails if the name is already a folder with content, so existing files are not
        // merged or replaced.
        if (::rename(temporary.c_str(), (parent / name).c_str()) != 0)
            fail("rename", temporary);
    } catch (...) {
        // Takes an error code so that a failed cleanup does not replace the exception being
        // rethrown.
        std::filesystem::remove_all(temporary, error);
        throw;
    }
    syncFolder(parent);
}

} // namespace platform::AtomicFile
