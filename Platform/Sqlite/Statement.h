#pragma once

#include "Platform/Foundation/Data.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sqlite {

class Connection;

// One prepared statement. Values are bound, never spliced into the SQL, and
// bytes are bound with their length, so embedded NULs are data. Failures throw
// SqliteError.
class Statement {
public:
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1; binding after a run starts a new run. Bound
    // bytes are not copied: they must outlive the steps that use them. Bytes
    // without an address (an empty view or Data) bind NULL, as in SQLite.
    Statement& bindText(int index, std::string_view text);
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bindBlob(int index, const Data& bytes);
    Statement& bindInteger(int index, std::int64_t value);
    Statement& bindReal(int index, double value);
    Statement& bindNull(int index);

    // True while there is a row to read; after the last row, or a failure, the
    // statement resets itself for the next run.
    bool step();
    // Ends the run and clears the parameters.
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    // The value as SQLite's text; NULL is "".
    std::string text(int column) const;
    // A blob's bytes, as a string or as Data; NULL is empty. Reading a blob as
    // text would make SQLite copy it to add a terminator.
    std::string bytes(int column) const;
    Data data(int column) const;

private:
    Statement& checked(int result);
    // The statement, with any run in progress ended, ready for a parameter.
    sqlite3_stmt* forBinding();

    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
    bool running_ = false;
};

} // namespace platform::sqlite
