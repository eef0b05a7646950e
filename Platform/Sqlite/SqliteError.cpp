/*
 * Builds the exception from a result code, with the connection's latest message or, without a
 * handle, SQLite's general text for the code.
 */
#include "Platform/Sqlite/SqliteError.h"

#include <sqlite3.h>

namespace platform::sqlite {

SqliteError::SqliteError(int extendedCode, const std::string& message)
    : std::runtime_error(message), extendedCode_(extendedCode) {}

SqliteError::SqliteError(sqlite3* database, int result)
    : SqliteError(result, database ? sqlite3_errmsg(database) : sqlite3_errstr(result)) {}

} // namespace platform::sqlite
