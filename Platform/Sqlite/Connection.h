#pragma once

#include "Platform/Sqlite/Statement.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace platform::sqlite {

// One SQLite database connection, used by one thread at a time, with a cache
// of prepared statements. Results carry extended codes. Failures throw SqliteError.
class Connection {
public:
    enum class OpenMode { createIfMissing, existingOnly };

    // path ":memory:" opens a private in-memory database.
    explicit Connection(const std::string& path, OpenMode mode = OpenMode::createIfMissing);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Waits this long for another connection's lock before failing as busy.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    // Readers and one writer at a time, across processes. False when the
    // database cannot use the log (an in-memory one, for one).
    bool useWriteAheadLog();

    // Runs statements that take no parameters.
    void execute(const std::string& sql);
    // The cached statement for this text, prepared on first use.
    Statement& prepared(std::string_view sql);
    // Ends the run of every cached statement, as before a rollback.
    void resetStatements();
    std::int64_t lastInsertRowID() const;
    // Rows that the last finished INSERT, UPDATE or DELETE wrote, not counting those of triggers.
    std::int64_t changes() const;

private:
    friend class Statement;

    // Every use of a statement looks its text up, and cached texts differ in
    // their length or in one of a few sampled words: hashing those spares
    // reading every byte. Texts of equal hash still compare in full.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const;
    };

    sqlite3* database_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> statements_;
};

} // namespace platform::sqlite
