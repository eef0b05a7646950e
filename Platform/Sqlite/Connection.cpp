/*
 * Owns the SQLite handle and the prepared statements made on it, keyed by their SQL text. A caller
 * gets a statement from prepared, which compiles a text once and returns the same object from then
 * on, so two uses of one text share its bindings and its run.
 */
#include "Platform/Sqlite/Connection.h"

#include "Platform/Sqlite/SqliteError.h"

#include <cstring>
#include <sqlite3.h>

namespace platform::sqlite {

std::size_t Connection::TextHash::operator()(std::string_view text) const {
    const std::size_t size = text.size();
    if (size < 64)
        return std::hash<std::string_view>()(text);
    std::uint64_t hash = size;
    // From 64 bytes up every sample lies inside the text: a size of 64 reads 8 bytes at 0, 16, 32,
    // 48 and 56. memcpy allows for offsets that are not aligned.
    for (const std::size_t at : {std::size_t{0}, size / 4, size / 2, size * 3 / 4, size - 8}) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        hash = (hash ^ word) * 0x100000001b3; // FNV's prime spreads each word over the hash
    }
    return hash ^ (hash >> 29);
}

Connection::Connection(const std::string& path, OpenMode mode) {
    // One thread at a time uses a connection, so SQLite's own mutex would only cost.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (mode == OpenMode::createIfMissing ? SQLITE_OPEN_CREATE : 0);
    const int result = sqlite3_open_v2(path.c_str(), &database_, flags, nullptr);
    if (result != SQLITE_OK) {
        // The message is read from the handle, so the error is built before the handle closes.
        const SqliteError failure(database_, result);
        sqlite3_close_v2(database_);
        throw failure;
    }
    sqlite3_extended_result_codes(database_, 1);
}

Connection::~Connection() {
    // Statements are finalised first, since SQLite keeps a closed connection alive while any
    // remain.
    statements_.clear();
    sqlite3_close_v2(database_);
}

void Connection::setBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(database_, static_cast<int>(timeout.count()));
}

bool Connection::useWriteAheadLog() {
    Statement pragma(*this, "PRAGMA journal_mode = WAL"); // answers the mode now in use
    return pragma.step() && pragma.text(0) == "wal";
}

void Connection::execute(const std::string& sql) {
    const int result = sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw SqliteError(database_, result);
}

Statement& Connection::prepared(std::string_view sql) {
    if (const auto found = statements_.find(sql); found != statements_.end())
        return *found->second;
    auto statement = std::make_unique<Statement>(*this, sql);
    // The map holds pointers, so the returned reference survives a rehash.
    return *statements_.emplace(std::string(sql), std::move(statement)).first->second;
}

void Connection::resetStatements() {
    for (auto& [sql, statement] : statements_)
        statement->reset();
}

std::int64_t Connection::lastInsertRowID() const {
    return sqlite3_last_insert_rowid(database_);
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(database_);
}

} // namespace platform::sqlite
