/*
 * Wraps one compiled statement through its cycle of binding, stepping and reading columns.
 * running_ records whether a run has begun, so that the next bind can end it first. Each bind goes
 * through forBinding and checked, and returns the statement for chaining. Columns can be read only
 * while step has answered true, because the end of a run resets the statement.
 */
#include "Platform/Sqlite/Statement.h"

#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"

#include <sqlite3.h>

namespace platform::sqlite {

Statement::Statement(Connection& connection, std::string_view sql) : database_(connection.database_) {
    const int result =
        sqlite3_prepare_v2(database_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    // The destructor does not run when this throws, and need not: SQLite leaves the statement null
    // when compiling fails.
    if (result != SQLITE_OK)
        throw SqliteError(database_, result);
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::checked(int result) {
    if (result != SQLITE_OK)
        throw SqliteError(database_, result);
    return *this;
}

sqlite3_stmt* Statement::forBinding() {
    // SQLite refuses a bind in the middle of a run. The reset also clears the earlier parameters,
    // so a new run must bind all it needs, not just those that differ.
    if (running_)
        reset();
    return statement_;
}

Statement& Statement::bindText(int index, std::string_view text) {
    return checked(
        sqlite3_bind_text64(forBinding(), index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    return checked(sqlite3_bind_blob64(forBinding(), index, bytes.data(), bytes.size(), SQLITE_STATIC));
}

Statement& Statement::bindBlob(int index, const Data& bytes) {
    return bindBlob(index, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Statement& Statement::bindInteger(int index, std::int64_t value) {
    return checked(sqlite3_bind_int64(forBinding(), index, value));
}

Statement& Statement::bindReal(int index, double value) {
    return checked(sqlite3_bind_double(forBinding(), index, value));
}

Statement& Statement::bindNull(int index) {
    return checked(sqlite3_bind_null(forBinding(), index));
}

bool Statement::step() {
    running_ = true;
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE) {
        reset();
        return false;
    }
    // The error copies the connection's message before the reset can change it.
    const SqliteError failure(database_, result);
    reset();
    throw failure;
}

void Statement::reset() {
    sqlite3_reset(statement_);
    // Bound text and blobs are the caller's memory, so their addresses are let go with the run.
    sqlite3_clear_bindings(statement_);
    running_ = false;
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}
std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}
double Statement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const {
    // The text is fetched before its length, because the fetch may convert the value and the byte
    // count must be that of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
}

std::string Statement::bytes(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

Data Statement::data(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    // SQLite gives a null pointer for a blob of length zero too, so it reads the same as NULL.
    return bytes ? Data(bytes, bytes + sqlite3_column_bytes(statement_, column)) : Data();
}

} // namespace platform::sqlite
