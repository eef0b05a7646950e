#include "Platform/CloudKit/Server/SqliteCloudFile.h"

#include <chrono>
#include <sqlite3.h>
#include <string>

namespace platform::cloudkit {

namespace {
// "TCLD", so a foreign SQLite file is told apart from a cloud file.
constexpr std::int64_t applicationID = 0x54434c44;
constexpr std::int64_t schemaVersion = 1;
constexpr std::chrono::milliseconds busyTimeout{5000};

constexpr const char* schema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta(key, value) VALUES ('sequence', 0);
CREATE TABLE users(name BLOB PRIMARY KEY, account BLOB NOT NULL);
CREATE TABLE devices(device BLOB PRIMARY KEY, user BLOB NOT NULL, position INTEGER NOT NULL);
CREATE INDEX devices_by_user ON devices(user, position);
CREATE TABLE zones(id INTEGER PRIMARY KEY, container BLOB NOT NULL, owner BLOB NOT NULL, name BLOB NOT NULL,
                   epoch INTEGER NOT NULL, UNIQUE(container, owner, name));
CREATE TABLE records(zone INTEGER NOT NULL, name BLOB NOT NULL, type BLOB NOT NULL, sequence INTEGER NOT NULL,
                     deleted INTEGER NOT NULL, hierarchy BLOB NOT NULL, archive BLOB, PRIMARY KEY(zone, name));
CREATE INDEX records_by_sequence ON records(zone, sequence);
CREATE TABLE share_tokens(token BLOB PRIMARY KEY, zone INTEGER NOT NULL, share BLOB NOT NULL);
CREATE TABLE memberships(user BLOB NOT NULL, zone INTEGER NOT NULL, share BLOB NOT NULL, sequence INTEGER NOT NULL,
                         PRIMARY KEY(user, zone, share));
CREATE INDEX memberships_by_zone ON memberships(zone);
CREATE TABLE subscriptions(position INTEGER PRIMARY KEY, container BLOB NOT NULL, user BLOB NOT NULL,
                           scope INTEGER NOT NULL, id BLOB NOT NULL, subscription BLOB NOT NULL,
                           UNIQUE(container, user, scope, id));
CREATE TABLE pushes(id INTEGER PRIMARY KEY AUTOINCREMENT, device BLOB NOT NULL, container BLOB NOT NULL,
                    payload TEXT NOT NULL);
CREATE INDEX pushes_by_device ON pushes(device, container, id);
)sql";
} // namespace

CloudError cloudError(const sqlite::SqliteError& failure) {
    const std::string message = failure.what();
    switch (failure.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return CloudError(CloudErrorCode::zoneBusy, "The cloud file is busy: " + message);
    case SQLITE_FULL:
        return CloudError(CloudErrorCode::quotaExceeded,
                          "The disk holding the cloud file is full: " + message);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return CloudError(CloudErrorCode::internalError, "The cloud file is damaged: " + message);
    default:
        return CloudError(CloudErrorCode::internalError, "The cloud file failed: " + message);
    }
}

SqliteCloudFile::SqliteCloudFile(const std::filesystem::path& path) try
    : path_(path), connection_(path.string()) {
    prepare();
} catch (const sqlite::SqliteError& failure) {
    throw CloudFileError("The cloud file " + path.string() +
                         " cannot be used: " + cloudError(failure).localizedDescription());
}

void SqliteCloudFile::prepare() {
    connection_.setBusyTimeout(busyTimeout);

    // Nothing is written to a file until it proves to be a cloud file or empty.
    const auto [foundID, tableCount] = identity();
    if (foundID != applicationID && (foundID != 0 || tableCount > 0))
        throw CloudFileError("The file " + path_.string() + " is not a cloud file.");
    connection_.useWriteAheadLog();
    connection_.execute("PRAGMA synchronous = NORMAL");
    // A couple's whole calendar stays in the page cache: 16 MiB.
    connection_.execute("PRAGMA cache_size = -16384");
    if (foundID == 0)
        createSchema();
    sqlite::Statement version(connection_, "PRAGMA user_version");
    version.step();
    if (version.integer(0) != schemaVersion)
        throw CloudFileError("The cloud file " + path_.string() + " was made by another version (schema " +
                             std::to_string(version.integer(0)) + ").");
    version.reset();

    sqlite::Statement check(connection_, "PRAGMA quick_check");
    check.step();
    const std::string verdict = check.text(0);
    check.reset();
    if (verdict != "ok")
        throw CloudFileError("The cloud file " + path_.string() + " is damaged: " + verdict);
}

std::pair<std::int64_t, std::int64_t> SqliteCloudFile::identity() {
    sqlite::Statement application(connection_, "PRAGMA application_id");
    application.step();
    const auto foundID = application.integer(0);
    application.reset();
    sqlite::Statement tables(connection_, "SELECT count(*) FROM sqlite_master");
    tables.step();
    const auto tableCount = tables.integer(0);
    tables.reset();
    return {foundID, tableCount};
}

void SqliteCloudFile::createSchema() {
    connection_.execute("BEGIN IMMEDIATE");
    try {
        // Another process may have made the schema while this one waited for the lock.
        const auto [foundID, tableCount] = identity();
        if (foundID == 0 && tableCount > 0)
            throw CloudFileError("The file " + path_.string() + " is not a cloud file.");
        if (foundID == 0) {
            connection_.execute(schema);
            connection_.execute("PRAGMA application_id = " + std::to_string(applicationID));
            connection_.execute("PRAGMA user_version = " + std::to_string(schemaVersion));
        } else if (foundID != applicationID) {
            throw CloudFileError("The file " + path_.string() + " is not a cloud file.");
        }
        connection_.execute("COMMIT");
    } catch (...) {
        try {
            connection_.execute("ROLLBACK");
        } catch (const sqlite::SqliteError&) {
            // The failure that got here is the one worth reporting.
        }
        throw;
    }
}

} // namespace platform::cloudkit
