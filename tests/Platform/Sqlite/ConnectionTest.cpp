/*
 * Checks the SQLite connection wrapper against real databases, in memory where that is enough and
 * in a temporary directory where a log, a second connection or a missing folder is needed. The
 * tests cover the statement cache, the change count and last row id, write-ahead logging,
 * snapshots held by unfinished reads, and the error for a file that cannot be opened.
 */
#include "Platform/Sqlite/Connection.h"

#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Sqlite/SqliteError.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

using namespace platform::sqlite;

namespace {

TEST(ConnectionTest, TheCacheAnswersTheSameStatementForTheSameText) {
    Connection connection(":memory:");
    connection.execute("CREATE TABLE items(number INTEGER)");
    const std::string sql = "SELECT count(*) FROM items";
    Statement& first = connection.prepared(sql);
    // Comparing addresses shows that the cache goes by the text itself and not by where the string
    // is stored.
    EXPECT_EQ(&connection.prepared(std::string(sql)), &first); // same text, another buffer
    EXPECT_NE(&connection.prepared("SELECT count(*) FROM items WHERE number > 0"), &first);

    connection.prepared("INSERT INTO items VALUES (?)").bindInteger(1, 5).step();
    EXPECT_EQ(connection.lastInsertRowID(), 1);
    ASSERT_TRUE(first.step());
    EXPECT_EQ(first.integer(0), 1);
}

TEST(ConnectionTest, ChangesCountTheRowsOfTheLastWritingStatement) {
    Connection connection(":memory:");
    connection.execute("CREATE TABLE items(name TEXT UNIQUE)");
    connection.execute("INSERT INTO items VALUES ('a'), ('b')");
    EXPECT_EQ(connection.changes(), 2);
    // The name is already there, so the insert is ignored and the count drops from 2 to 0.
    connection.prepared("INSERT OR IGNORE INTO items VALUES (?)").bindText(1, "a").step();
    EXPECT_EQ(connection.changes(), 0);
    connection.prepared("SELECT count(*) FROM items").step(); // a read leaves the count alone
    EXPECT_EQ(connection.changes(), 0);
    connection.prepared("INSERT OR IGNORE INTO items VALUES (?)").bindText(1, "c").step();
    EXPECT_EQ(connection.changes(), 1);
    // The ignored insert used up no row id: "a" and "b" have 1 and 2, so "c" gets 3.
    EXPECT_EQ(connection.lastInsertRowID(), 3);
}

TEST(ConnectionTest, TheWriteAheadLogIsReportedOnlyWhereTheDatabaseUsesIt) {
    TemporaryDirectory directory;
    Connection file((directory / "logged.sqlite").string());
    EXPECT_TRUE(file.useWriteAheadLog());
    EXPECT_TRUE(file.useWriteAheadLog()); // again: still in use
    Connection memory(":memory:");
    // SQLite keeps no write-ahead log for an in-memory database, so the request is turned down
    // without an error.
    EXPECT_FALSE(memory.useWriteAheadLog());
}

TEST(ConnectionTest, ResettingTheCacheEndsTheSnapshotOfAnAbandonedRun) {
    TemporaryDirectory directory;
    const std::string file = (directory / "shared.sqlite").string();
    Connection reader(file);
    // With the log, the writer below can commit while the reader still has a read open.
    reader.useWriteAheadLog();
    reader.execute("CREATE TABLE items(number INTEGER); INSERT INTO items VALUES (1), (2)");
    Connection writer(file);
    const auto count = [&] {
        auto& query = reader.prepared("SELECT count(*) FROM items");
        query.step();
        const auto found = query.integer(0);
        // Ends this query's own run, so that only the abandoned one can hold the snapshot.
        query.reset();
        return found;
    };

    // A statement stopped at a row keeps its read transaction open. Later reads on the same
    // connection share that snapshot, so the count stays at 2 after the writer's commit and
    // reaches 3 only once the statements are reset.
    ASSERT_TRUE(reader.prepared("SELECT number FROM items").step()); // abandoned after its first row
    writer.execute("INSERT INTO items VALUES (3)");
    EXPECT_EQ(count(), 2);
    reader.resetStatements();
    EXPECT_EQ(count(), 3);
}

TEST(ConnectionTest, AFileThatCannotBeOpenedIsReportedWithItsCode) {
    TemporaryDirectory directory;
    try {
        Connection connection((directory / "missing" / "store.sqlite").string(),
                              Connection::OpenMode::existingOnly);
        FAIL() << "a file in a missing folder was opened";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
    }
}

} // namespace
