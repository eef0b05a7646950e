#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "Platform/Persistence/AttributeValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::persistence {

// A failed SQLite call, with SQLite's message.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One prepared statement. Parameters are bound, never spliced into the text;
// texts are bound with their length, so embedded NULs survive.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    void bind(int index, const AttributeValue& value);
    void bind(int index, std::int64_t value);
    // True while there is a row to read.
    bool step();
    // Ready for new parameters and a new run.
    void reset();

    std::int64_t int64Column(int column) const;
    std::string textColumn(int column) const;
    bool isNullColumn(int column) const;
    AttributeValue valueColumn(int column, AttributeType type) const;

private:
    void check(int result) const;

    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

// Resets a statement when the scope that used it ends, however it ends.
class StatementUse {
public:
    explicit StatementUse(SqliteStatement& statement) : statement_(statement) {}
    ~StatementUse() { statement_.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    SqliteStatement* operator->() { return &statement_; }
    SqliteStatement& operator*() { return statement_; }

private:
    SqliteStatement& statement_;
};

// One SQLite database connection with a cache of prepared statements.
class SqliteConnection {
public:
    // path ":memory:" opens a private in-memory database. Throws SqliteError.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs statements that take no parameters.
    void execute(const std::string& sql);
    // The cached statement for this text, prepared on first use.
    SqliteStatement& prepared(const std::string& sql);
    std::int64_t lastInsertRowID() const;

private:
    sqlite3* database_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

} // namespace platform::persistence
