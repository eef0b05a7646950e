#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Platform/Foundation/Data.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::cloudkit {

// The cloud file cannot be used: it is not a cloud file, was made by another
// version, or is damaged. The file is left exactly as it was found.
class CloudFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement of the cloud file. Every value is bound, never
// spliced into SQL; texts are bound as blobs with their length, so names with
// NULs or any other bytes are data.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1; binding starts a new run. Bound bytes are not
    // copied: they must outlive the step that uses them.
    SqliteStatement& bind(int index, std::string_view bytes);
    SqliteStatement& bind(int index, const Data& bytes);
    SqliteStatement& bind(int index, std::int64_t value);
    // True while there is a row; the statement resets itself after the last.
    bool step();
    void reset();

    std::string text(int column) const;
    Data data(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
    bool running_ = false;
};

// The connection to one cloud file, in WAL mode with a busy timeout, and a
// cache of prepared statements. Failures of SQLite become CloudError:
// a busy file zoneBusy (23), a full disk quotaExceeded (25), damage internalError (1).
class SqliteCloudFile {
public:
    // Opens the file, creating the schema in a new or empty file; throws
    // CloudFileError for anything that is not a healthy cloud file.
    explicit SqliteCloudFile(const std::filesystem::path& path);
    ~SqliteCloudFile();
    SqliteCloudFile(const SqliteCloudFile&) = delete;
    SqliteCloudFile& operator=(const SqliteCloudFile&) = delete;

    void execute(const char* sql);
    SqliteStatement& statement(const char* sql);
    // Ends every statement still stepping, as before a rollback.
    void resetStatements();

private:
    void open();
    void createSchema();
    // The file's application identifier and its number of schema objects.
    std::pair<std::int64_t, std::int64_t> identity();

    std::filesystem::path path_;
    sqlite3* database_ = nullptr;
    std::unordered_map<const char*, std::unique_ptr<SqliteStatement>> statements_;
};

// Throws the CloudError for a failed SQLite call on the database.
[[noreturn]] void throwSqliteFailure(sqlite3* database, int result);

} // namespace platform::cloudkit
