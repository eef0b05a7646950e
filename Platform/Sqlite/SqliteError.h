#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace platform::sqlite {

// A failed SQLite call: SQLite's extended result code and its message.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int extendedCode, const std::string& message);
    // The failure the connection reports for a call that answered result.
    SqliteError(sqlite3* database, int result);

    int extendedCode() const { return extendedCode_; }
    // The primary code, such as SQLITE_CONSTRAINT for SQLITE_CONSTRAINT_UNIQUE.
    int primaryCode() const { return extendedCode_ & 0xff; }
    std::string localizedDescription() const { return what(); }

private:
    int extendedCode_;
};

} // namespace platform::sqlite
