/*
 * Changes files and folders on disk so that a finished change survives a crash, and reports
 * failures as EventStoreError. The public functions that change something check the name first, so
 * a bad name throws before the disk is touched. Folder creation fills a hidden sibling through the
 * same replace step used for single files, then renames it into place.
 */
#include "Platform/EventKit/AtomicFile.h"

#include "Platform/EventKit/EventStoreError.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Uuid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace platform::eventkit::AtomicFile {

namespace {
// The default argument reads errno at the call, so call this right after the failing system call;
// pass the code when it comes from elsewhere, as from an std::error_code.
[[noreturn]] void fail(const std::string& action, const std::filesystem::path& path, int error = errno) {
    throw EventStoreError(EventStoreErrorCode::writeFailed,
                          action + " " + path.string() + ": " + std::strerror(error));
}

void requirePlainName(const std::string& name) {
    if (!isPlainName(name))
        throw EventStoreError(EventStoreErrorCode::writeFailed, "not a plain file name");
}

void requireSynced(const std::filesystem::path& folder) {
    if (const auto failure = platform::syncFolder(folder))
        throw EventStoreError(EventStoreErrorCode::writeFailed, *failure);
}
} // namespace

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void replace(const std::filesystem::path& folder, const std::string& name, std::string_view text) {
    requirePlainName(name);
    // The UUID keeps two writers of the same name from sharing a temporary file. It lies in the
    // same folder because a rename cannot cross file systems.
    const auto temporary = folder / ("." + name + "." + platform::makeUuidString());
    if (const auto failure = platform::writeFileAtomically(folder / name, text, temporary))
        throw EventStoreError(EventStoreErrorCode::writeFailed, *failure);
}

void remove(const std::filesystem::path& folder, const std::string& name) {
    requirePlainName(name);
    const auto path = folder / name;
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            throw EventStoreError(EventStoreErrorCode::eventNotFound, path.string());
        fail("remove", path);
    }
    requireSynced(folder);
}

void createFolder(const std::filesystem::path& parent, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    requirePlainName(name);
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        fail("create", parent, error.value());
    std::string pattern = (parent / ("." + name + ".XXXXXX")).string();
    // mkdtemp replaces the X's in pattern itself, so pattern holds the real path only after this
    // call.
    if (!::mkdtemp(pattern.data()))
        fail("create a temporary folder in", parent);
    const std::filesystem::path temporary = pattern;
    try {
        // A file name listed twice ends up with the later text.
        for (const auto& [file, text] : files)
            replace(temporary, file, text);
        // rename takes the place of an empty folder of that name but fails on one with content, so
        // existing files are never merged or lost.
        if (::rename(temporary.c_str(), (parent / name).c_str()) != 0)
            fail("rename", temporary);
    } catch (...) {
        std::filesystem::remove_all(temporary, error);
        throw;
    }
    // Makes the rename itself durable; the hidden name is gone by now, so there is nothing left to
    // clean up.
    requireSynced(parent);
}

} // namespace platform::eventkit::AtomicFile
