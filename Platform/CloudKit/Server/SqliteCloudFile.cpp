#include "Platform/CloudKit/Server/SqliteCloudFile.h"

#include "Platform/Sqlite/Transaction.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace platform::cloudkit {

namespace {
// "TCLD", so a foreign SQLite file is told apart from a cloud file.
constexpr std::int64_t applicationID = 0x54434c44;
constexpr std::int64_t schemaVersion = 3;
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

// Added by version 2: the credentials of devices that reach the cloud over
// the network. Written so that two processes upgrading one file at once both succeed.
constexpr const char* credentialsSchema = R"sql(
CREATE TABLE IF NOT EXISTS enrolment_codes(code BLOB PRIMARY KEY, user BLOB NOT NULL, expires REAL NOT NULL);
CREATE INDEX IF NOT EXISTS enrolment_codes_by_user ON enrolment_codes(user);
CREATE TABLE IF NOT EXISTS device_tokens(token BLOB PRIMARY KEY, user BLOB NOT NULL, device BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS device_tokens_by_device ON device_tokens(device);
)sql";

// Added by version 3: the values of the text fields a zone's queries test
// for equality, by record type, and the fields so indexed.
constexpr const char* textIndexSchema = R"sql(
CREATE TABLE IF NOT EXISTS indexed_texts(zone INTEGER NOT NULL, type BLOB NOT NULL, key BLOB NOT NULL,
                                         PRIMARY KEY(zone, type, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS record_texts(zone INTEGER NOT NULL, type BLOB NOT NULL, key BLOB NOT NULL,
                                        value BLOB NOT NULL, name BLOB NOT NULL,
                                        PRIMARY KEY(zone, type, key, value, name)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS record_texts_by_name ON record_texts(zone, name);
)sql";

// Step n brings version n to n + 1.
constexpr const char* upgrades[] = {credentialsSchema, textIndexSchema};
static_assert(std::size(upgrades) == schemaVersion - 1);

// Every table, index and column of a file, as SQLite records their definitions.
using Layout = std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>;

Layout layoutOf(sqlite::Connection& connection) {
    Layout layout;
    auto& objects = connection.prepared("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    while (objects.step())
        layout.emplace_back(objects.text(0), objects.text(1),
                            objects.isNull(2) ? std::nullopt : std::optional(objects.text(2)));
    return layout;
}

std::int64_t pragmaValue(sqlite::Connection& connection, const char* sql) {
    auto& pragma = connection.prepared(sql);
    pragma.step();
    const auto value = pragma.integer(0);
    pragma.reset();
    return value;
}

void upgrade(sqlite::Connection& connection, std::int64_t from, std::int64_t to = schemaVersion) {
    sqlite::Transaction transaction(connection);
    for (auto version = from; version < to; ++version)
        connection.execute(upgrades[version - 1]);
    connection.execute("PRAGMA user_version = " + std::to_string(to));
    transaction.commit();
}

void createSchema(sqlite::Connection& connection, std::int64_t version = schemaVersion) {
    {
        sqlite::Transaction transaction(connection);
        connection.execute(schema);
        connection.execute("PRAGMA application_id = " + std::to_string(applicationID));
        connection.execute("PRAGMA user_version = 1");
        transaction.commit();
    }
    if (version > 1)
        upgrade(connection, 1, version);
}

// The layout a file of the version has, from 1 to the current one.
const Layout& expectedLayout(std::int64_t version) {
    static const std::vector<Layout> layouts = [] {
        std::vector<Layout> all;
        for (std::int64_t each = 1; each <= schemaVersion; ++each) {
            sqlite::Connection reference(":memory:");
            createSchema(reference, each);
            all.push_back(layoutOf(reference));
        }
        return all;
    }();
    return layouts[static_cast<std::size_t>(version - 1)];
}

void removeDraft(const std::filesystem::path& draft) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(draft.string() + suffix, ignored);
}

// A new cloud file is made whole under a private name and then linked into
// place, which fails if another process was first. So the file at the path is
// always complete, and an empty one there is damage, never a file being made.
const std::filesystem::path& madeIfMissing(const std::filesystem::path& path) {
    std::error_code unknown; // a file that cannot even be looked at fails below, with the reason
    if (std::filesystem::exists(path, unknown))
        return path;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // The default file sits beside the accounts' data folders, which a --data-dir elsewhere never makes.
    std::filesystem::create_directories(folder, unknown);
    std::string draftName = (folder / ("." + path.filename().string() + ".new-XXXXXX")).string();
    const int descriptor = mkstemp(draftName.data());
    if (descriptor < 0)
        throw CloudFileError("The cloud file " + path.string() + " cannot be made: " + std::strerror(errno));
    close(descriptor);
    const std::filesystem::path draft = draftName;
    try {
        {
            sqlite::Connection connection(draft.string(), sqlite::Connection::OpenMode::existingOnly);
            createSchema(connection);
            connection.useWriteAheadLog();
        } // closing folds the log into the file, so the linked file holds everything
        if (link(draft.c_str(), path.c_str()) != 0 && errno != EEXIST)
            throw CloudFileError("The cloud file " + path.string() +
                                 " cannot be made: " + std::strerror(errno));
    } catch (...) {
        removeDraft(draft);
        throw;
    }
    removeDraft(draft);
    return path;
}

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
    : path_(madeIfMissing(path)), connection_(path_.string(), sqlite::Connection::OpenMode::existingOnly) {
    connection_.setBusyTimeout(busyTimeout);
    verify();
    // Only a verified file is changed: switching to WAL rewrites its header.
    auto& journal = connection_.prepared("PRAGMA journal_mode");
    journal.step();
    const bool isLogged = journal.text(0) == "wal";
    journal.reset();
    if (!isLogged)
        connection_.useWriteAheadLog();
    connection_.execute("PRAGMA synchronous = NORMAL");
    // A couple's whole calendar stays in the page cache: 16 MiB.
    connection_.execute("PRAGMA cache_size = -16384");
} catch (const sqlite::SqliteError& failure) {
    throw CloudFileError("The cloud file " + path.string() +
                         " cannot be used: " + cloudError(failure).localizedDescription());
}

void SqliteCloudFile::verify() {
    sqlite::Transaction read(connection_);
    if (pragmaValue(connection_, "PRAGMA page_count") == 0)
        throw CloudFileError("The cloud file " + path_.string() + " is damaged: it is empty.");
    if (pragmaValue(connection_, "PRAGMA application_id") != applicationID)
        throw CloudFileError("The file " + path_.string() + " is not a cloud file.");
    const auto version = pragmaValue(connection_, "PRAGMA user_version");
    if (version < 1 || version > schemaVersion)
        throw CloudFileError("The cloud file " + path_.string() + " was made by another version (schema " +
                             std::to_string(version) + ").");
    if (layoutOf(connection_) != expectedLayout(version))
        throw CloudFileError("The file " + path_.string() + " is not a cloud file: its tables differ.");
    auto& check = connection_.prepared("PRAGMA quick_check");
    check.step();
    const std::string verdict = check.text(0);
    check.reset();
    if (verdict != "ok")
        throw CloudFileError("The cloud file " + path_.string() + " is damaged: " + verdict);
    read.commit();
    if (version < schemaVersion)
        upgrade(connection_, version);
}

} // namespace platform::cloudkit
