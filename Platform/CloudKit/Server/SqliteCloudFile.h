#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"

#include <filesystem>
#include <stdexcept>

namespace platform::cloudkit {

// The cloud file cannot be used: it is not a cloud file, was made by another
// version, or is damaged. The file is left exactly as it was found.
class CloudFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection to one cloud file, in WAL mode with a busy timeout.
class SqliteCloudFile {
public:
    // Opens the file, first making it when there is none; throws
    // CloudFileError for anything that is not a healthy cloud file, before
    // anything is written to it.
    explicit SqliteCloudFile(const std::filesystem::path& path);

    sqlite::Connection& connection() { return connection_; }

private:
    // Checks identity, version and layout in one read, so another process
    // can never be caught half way.
    void verify();

    std::filesystem::path path_;
    sqlite::Connection connection_;
};

// What a failure of SQLite on the cloud file is to the cloud's callers: a busy
// file zoneBusy (23), a full disk quotaExceeded (25), damage internalError (1).
CloudError cloudError(const sqlite::SqliteError& failure);

} // namespace platform::cloudkit
