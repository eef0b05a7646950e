/*
 * Opens one SQLite file as a cloud file and runs prepared statements on it. The constructor calls
 * open, which checks the file's identity before changing anything, creates the schema in an empty
 * file, then checks version and health. After that, callers fetch cached statements, bind values,
 * step through rows and copy columns out. Failed SQLite calls go through throwSqliteFailure, which
 * turns result codes into CloudError; while opening, the constructor rewraps those as
 * CloudFileError. Nothing here locks, so a connection and its statements serve one thread at a
 * time.
 */
#include "Platform/CloudKit/SqliteCloudFile.h"

#include <sqlite3.h>

#include "Platform/CloudKit/CloudError.h"

namespace platform::cloudkit {

namespace {
// "TCLD", so a foreign SQLite file is told apart from a cloud file.
constexpr std::int64_t applicationID = 0x54434c44;
// Kept in the file's user_version and compared for equality at each open. A changed schema needs a
// new number, or files with the old tables would pass the check.
constexpr std::int64_t schemaVersion = 1;
// How long SQLite keeps retrying a locked file before it answers SQLITE_BUSY.
constexpr int busyTimeoutMilliseconds = 5000;

// The other tables refer to a zone by its integer id without a foreign key, so whoever deletes a
// zone must clear their rows too. Names are blobs and therefore compare byte by byte. The archive
// may be NULL, as it is for deleted records, whose rows stay behind as tombstones.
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

void throwSqliteFailure(sqlite3* database, int result) {
    // A failed open may leave no connection to ask, so the text then comes from the code alone.
    const std::string message = database ? sqlite3_errmsg(database) : sqlite3_errstr(result);
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY.
    switch (result & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw CloudError(CloudErrorCode::zoneBusy, "The cloud file is busy: " + message);
    case SQLITE_FULL:
        throw CloudError(CloudErrorCode::quotaExceeded, "The disk holding the cloud file is full: " + message);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw CloudError(CloudErrorCode::internalError, "The cloud file is damaged: " + message);
    default:
        throw CloudError(CloudErrorCode::internalError, "The cloud file failed: " + message);
    }
}

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) : database_(database) {
    // The length is passed because a string_view need not end in a NUL. On failure SQLite leaves
    // statement_ null, so there is nothing to finalize although the destructor will not run.
    const int result = sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (result != SQLITE_OK)
        throwSqliteFailure(database, result);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement& SqliteStatement::bind(int index, std::string_view bytes) {
    // Only the first bind after a step resets; later binds of the same chain find running_ false
    // and keep the values bound before them.
    if (running_)
        reset();
    // A view whose data pointer is null binds NULL, while an empty std::string binds a blob of
    // length zero.
    const int result = sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC);
    if (result != SQLITE_OK)
        throwSqliteFailure(database_, result);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const Data& bytes) {
    return bind(index, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (running_)
        reset();
    const int result = sqlite3_bind_int64(statement_, index, value);
    if (result != SQLITE_OK)
        throwSqliteFailure(database_, result);
    return *this;
}

bool SqliteStatement::step() {
    running_ = true;
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    // The reset also comes before a failure is thrown, so a cached statement can be used again
    // after an error.
    reset();
    if (result != SQLITE_DONE)
        throwSqliteFailure(database_, result);
    return false;
}

void SqliteStatement::reset() {
    // The result is ignored because it only repeats the failure of the last step. Clearing the
    // bindings drops pointers to bytes the caller may soon free.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    running_ = false;
}

std::string SqliteStatement::text(int column) const {
    // SQLite answers a null pointer both for NULL and for an empty blob, so both read as an empty
    // string; isNull tells them apart.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

Data SqliteStatement::data(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    return bytes ? Data(bytes, bytes + sqlite3_column_bytes(statement_, column)) : Data();
}

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

SqliteCloudFile::SqliteCloudFile(const std::filesystem::path& path) : path_(path) {
    try {
        open();
    } catch (const CloudError& error) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here. A CloudFileError from open takes the second handler and keeps its own message.
        sqlite3_close_v2(database_);
        database_ = nullptr;
        throw CloudFileError("The cloud file " + path_.string() + " cannot be used: " + error.localizedDescription());
    } catch (...) {
        sqlite3_close_v2(database_);
        database_ = nullptr;
        throw;
    }
}

SqliteCloudFile::~SqliteCloudFile() {
    // Statements must be finalized before their connection closes; left to the member's
    // destructor, that would happen after the close.
    statements_.clear();
    sqlite3_close_v2(database_);
}

void SqliteCloudFile::open() {
    const int opened = sqlite3_open_v2(path_.c_str(), &database_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK)
        throwSqliteFailure(database_, opened);
    // Set before the first read, so that even the identity check waits for another process's lock.
    sqlite3_busy_timeout(database_, busyTimeoutMilliseconds);
    sqlite3_extended_result_codes(database_, 1);

    // Nothing is written to a file until it proves to be a cloud file or empty.
    const auto [foundID, tableCount] = identity();
    // An identifier of 0 with no tables is a new file and passes; 0 with tables, or any other
    // identifier, belongs to something else.
    if (foundID != applicationID && (foundID != 0 || tableCount > 0))
        throw CloudFileError("The file " + path_.string() + " is not a cloud file.");
    // Switching to WAL writes to the file, so it has to follow the identity check.
    execute("PRAGMA journal_mode = WAL");
    // In WAL mode this can lose the latest commits at a power cut but does not corrupt the file.
    execute("PRAGMA synchronous = NORMAL");
    // A couple's whole calendar stays in the page cache: 16 MiB.
    execute("PRAGMA cache_size = -16384");
    if (foundID == 0)
        createSchema();
    // Read after createSchema, so a file made a moment ago passes the same check as an old one.
    SqliteStatement version(database_, "PRAGMA user_version");
    version.step();
    if (version.integer(0) != schemaVersion)
        throw CloudFileError("The cloud file " + path_.string() + " was made by another version (schema " +
                             std::to_string(version.integer(0)) + ").");
    version.reset();

    SqliteStatement check(database_, "PRAGMA quick_check");
    check.step();
    // A healthy file answers the single row "ok"; otherwise the first problem found becomes the
    // message.
    const std::string verdict = check.text(0);
    check.reset();
    if (verdict != "ok")
        throw CloudFileError("The cloud file " + path_.string() + " is damaged: " + verdict);
}

std::pair<std::int64_t, std::int64_t> SqliteCloudFile::identity() {
    SqliteStatement application(database_, "PRAGMA application_id");
    application.step();
    const auto foundID = application.integer(0);
    application.reset();
    SqliteStatement tables(database_, "SELECT count(*) FROM sqlite_master");
    tables.step();
    const auto tableCount = tables.integer(0);
    tables.reset();
    return {foundID, tableCount};
}

void SqliteCloudFile::createSchema() {
    // IMMEDIATE takes the write lock at once, so what identity reads next cannot change before the
    // commit.
    execute("BEGIN IMMEDIATE");
    try {
        // Another process may have made the schema while this one waited for the lock.
        const auto [foundID, tableCount] = identity();
        if (foundID == 0 && tableCount > 0)
            throw CloudFileError("The file " + path_.string() + " is not a cloud file.");
        if (foundID == 0) {
            execute(schema);
            execute(("PRAGMA application_id = " + std::to_string(applicationID)).c_str());
            execute(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str());
        } else if (foundID != applicationID) {
            throw CloudFileError("The file " + path_.string() + " is not a cloud file.");
        }
        execute("COMMIT");
    } catch (...) {
        // Called directly because execute would throw on failure and hide the error being passed
        // on.
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteCloudFile::execute(const char* sql) {
    char* failure = nullptr;
    const int result = sqlite3_exec(database_, sql, nullptr, nullptr, &failure);
    // Freed before any throw; throwSqliteFailure reads its message from the connection instead.
    sqlite3_free(failure);
    if (result != SQLITE_OK)
        throwSqliteFailure(database_, result);
}

void SqliteCloudFile::resetStatements() {
    for (auto& [sql, statement] : statements_)
        statement->reset();
}

SqliteStatement& SqliteCloudFile::statement(const char* sql) {
    // The key is the pointer, not the text, so pass string literals. Each call from the same place
    // gets the same statement, and a nested use would disturb a run in progress. If preparing
    // throws, the entry stays null and the next call tries again.
    auto& cached = statements_[sql];
    if (!cached)
        cached = std::make_unique<SqliteStatement>(database_, sql);
    return *cached;
}

} // namespace platform::cloudkit
