/*
 * Checks that a transaction scope keeps its writes after a commit, undoes them when left without
 * one, and takes its lock at the start. The database is a file in a temporary directory, because a
 * second connection has to look at it from outside. The fixture turns on write-ahead logging
 * before it makes the table, so a reader and a writer can work side by side.
 */
#include "Platform/Sqlite/Transaction.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"

#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

using namespace platform;
using namespace platform::sqlite;

namespace {

class TransactionTest : public ::testing::Test {
protected:
    TransactionTest() {
        connection.useWriteAheadLog();
        connection.execute("CREATE TABLE items(number INTEGER)");
    }

    std::int64_t storedCount() {
        // A new connection sees committed rows alone, so an insert still pending on the fixture's
        // connection would not be counted.
        Connection other(file.string());
        auto& count = other.prepared("SELECT count(*) FROM items");
        count.step();
        return count.integer(0);
    }

    // These members are built in this order and destroyed in reverse: the path needs the
    // directory, and the connection closes before the directory object goes.
    TemporaryDirectory directory;
    std::filesystem::path file = directory / "items.sqlite";
    Connection connection{file.string()};
};

TEST_F(TransactionTest, CommitKeepsTheWritesAndAScopeLeftUncommittedUndoesThem) {
    {
        Transaction transaction(connection, Transaction::Lock::immediate);
        connection.prepared("INSERT INTO items VALUES (?)").bindInteger(1, 1).step();
        transaction.commit();
    }
    EXPECT_EQ(storedCount(), 1);
    try {
        Transaction transaction(connection, Transaction::Lock::immediate);
        connection.prepared("INSERT INTO items VALUES (?)").bindInteger(1, 2).step();
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(storedCount(), 1);
    // The connection is free for the next transaction.
    Transaction next(connection, Transaction::Lock::exclusive);
    next.commit();
}

TEST_F(TransactionTest, AnAbandonedRunIsResetSoTheNextTransactionSeesNewRows) {
    connection.execute("INSERT INTO items VALUES (1), (2)");
    {
        Transaction transaction(connection);
        // In write-ahead mode an unfinished read holds on to its snapshot. If it outlived the
        // commit, the count below would be 2 instead of 3.
        ASSERT_TRUE(connection.prepared("SELECT number FROM items").step()); // one row read of two
        transaction.commit();
    }
    Connection(file.string()).execute("INSERT INTO items VALUES (3)");
    Transaction transaction(connection);
    auto& count = connection.prepared("SELECT count(*) FROM items");
    count.step();
    EXPECT_EQ(count.integer(0), 3);
}

TEST_F(TransactionTest, AFailingRollbackIsLoggedAndTheFailureThatEndedTheScopePropagates) {
    auto sink = std::make_shared<CapturingLogSink>();
    LogSinkAttachment attachment(sink);
    try {
        Transaction transaction(connection);
        connection.execute("COMMIT"); // ended behind its back: the rollback will fail
        // The scope is left by unwinding. A second exception thrown from a destructor then would
        // end the program, so the failed rollback can only be logged.
        throw std::runtime_error("the original failure");
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "the original failure");
    }
    EXPECT_TRUE(sink->contains("Rollback failed")) << testing::PrintToString(sink->messages());
}

TEST_F(TransactionTest, ABusyFileRefusesTheWriteLockUpFront) {
    Connection other(file.string());
    Transaction holding(other, Transaction::Lock::immediate);
    try {
        // An immediate lock asks for the write lock when the transaction begins, so the refusal
        // comes from this constructor and not from a later insert.
        Transaction transaction(connection, Transaction::Lock::immediate);
        FAIL() << "two writers held the file";
    } catch (const SqliteError& failure) {
        EXPECT_EQ(failure.primaryCode(), SQLITE_BUSY);
    }
}

} // namespace
