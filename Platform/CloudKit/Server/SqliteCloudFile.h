#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <utility>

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
    // Opens the file, creating the schema in a new or empty file; throws
    // CloudFileError for anything that is not a healthy cloud file.
    explicit SqliteCloudFile(const std::filesystem::path& path);

    sqlite::Connection& connection() { return connection_; }

private:
    // Checks the file is a cloud file or empty before anything is written to it.
    void prepare();
    void createSchema();
    // The file's application identifier and its number of schema objects.
    std::pair<std::int64_t, std::int64_t> identity();

    std::filesystem::path path_;
    sqlite::Connection connection_;
};

// What a failure of SQLite on the cloud file is to the cloud's callers: a busy
// file zoneBusy (23), a full disk quotaExceeded (25), damage internalError (1).
CloudError cloudError(const sqlite::SqliteError& failure);

} // namespace platform::cloudkit
