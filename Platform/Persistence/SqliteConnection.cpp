/*
 * Wraps the SQLite C API and turns a failure to open, prepare, bind, step or execute into a
 * SqliteError. A connection hands out one cached statement per SQL text; its user binds
 * parameters, steps, reads the columns of the current row, and resets it before the next run.
 */
#include "Platform/Persistence/SqliteConnection.h"

#include <cmath>
#include <sqlite3.h>

namespace platform::persistence {

namespace {

// The message is the connection's latest one, so no other call on the connection may come between
// the failure and this.
[[noreturn]] void fail(sqlite3* database, int result) {
    throw SqliteError(result, database ? sqlite3_errmsg(database) : sqlite3_errstr(result));
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* database, const std::string& sql) : database_(database) {
    const int result = sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (result != SQLITE_OK)
        fail(database, result);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::check(int result) const {
    if (result != SQLITE_OK)
        fail(database_, result);
}

void SqliteStatement::bind(int index, const AttributeValue& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the value may be gone before the statement
    // runs.
    if (const auto* text = std::get_if<std::string>(&value))
        check(sqlite3_bind_text64(statement_, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    else if (const auto* date = std::get_if<Date>(&value)) {
        // SQLite would store NaN as NULL: an absent value, or a failed NOT NULL.
        if (std::isnan(date->secondsSinceReferenceDate))
            throw SqliteError(SQLITE_MISMATCH, "a date that is not a number cannot be stored");
        check(sqlite3_bind_double(statement_, index, date->secondsSinceReferenceDate));
    }
    else if (const auto* flag = std::get_if<bool>(&value))
        check(sqlite3_bind_int(statement_, index, *flag ? 1 : 0));
    else
        check(sqlite3_bind_null(statement_, index));
}

void SqliteStatement::bind(int index, std::int64_t value) { check(sqlite3_bind_int64(statement_, index, value)); }

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    fail(database_, result);
}

void SqliteStatement::reset() {
    // The result is ignored because it only repeats the error of the last step. Bindings outlive a
    // reset, hence the second call: a parameter left unbound in the next run is then NULL, not the
    // old value.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteStatement::int64Column(int column) const { return sqlite3_column_int64(statement_, column); }

std::string SqliteStatement::textColumn(int column) const {
    // The text must be fetched before its length, since fetching may convert the value and so
    // change its byte count. NULL comes back as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int length = sqlite3_column_bytes(statement_, column);
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

bool SqliteStatement::isNullColumn(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

AttributeValue SqliteStatement::valueColumn(int column, AttributeType type) const {
    // Tested first because SQLite reads NULL as 0, which would pass for a real date or false.
    if (isNullColumn(column))
        return {};
    switch (type) {
    case AttributeType::text:
        return textColumn(column);
    case AttributeType::date:
        return Date{sqlite3_column_double(statement_, column)};
    case AttributeType::boolean:
        return sqlite3_column_int(statement_, column) != 0;
    }
    return {};
}

SqliteConnection::SqliteConnection(const std::string& path) {
    // With NOMUTEX SQLite does no locking of its own for this connection, so two threads must not
    // use it at once.
    const int result =
        sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before closing. The handle is closed
        // here because a throwing constructor gets no destructor call.
        const std::string message = database_ ? sqlite3_errmsg(database_) : sqlite3_errstr(result);
        sqlite3_close_v2(database_);
        throw SqliteError(result, message);
    }
    // Codes now carry the detail in the higher bits: a unique violation is 2067, which is 19 + 8 *
    // 256, so compare the low byte for the general kind.
    sqlite3_extended_result_codes(database_, 1);
    sqlite3_busy_timeout(database_, 5000);
}

SqliteConnection::~SqliteConnection() {
    // Statements are finalized before their connection is closed; as a member, the map would
    // otherwise be destroyed only afterwards.
    statements_.clear();
    sqlite3_close_v2(database_);
}

void SqliteConnection::execute(const std::string& sql) {
    const int result = sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        fail(database_, result);
}

SqliteStatement& SqliteConnection::prepared(const std::string& sql) {
    // The lookup adds an empty entry for a new text, which is erased again if preparing fails.
    // Equal texts share one statement, so two uses of it must not overlap.
    auto& statement = statements_[sql];
    if (!statement) {
        try {
            statement = std::make_unique<SqliteStatement>(database_, sql);
        } catch (...) {
            statements_.erase(sql);
            throw;
        }
    }
    return *statement;
}

std::int64_t SqliteConnection::lastInsertRowID() const { return sqlite3_last_insert_rowid(database_); }

} // namespace platform::persistence
