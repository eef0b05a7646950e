/*
 * Runs prepared statements against a real in-memory SQLite database, so types, result codes and
 * messages come from the library itself. Each test starts with a new connection and one empty
 * table, prepares SQL on it, binds parameters numbered from 1, steps, and reads columns numbered
 * from 0. A step that gives true leaves a row to read, and false means the run is over. Some tests
 * keep the statement and bind again while a row is still waiting, because a bind then has to begin
 * a new run.
 */
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"
#include "Platform/Sqlite/StatementUse.h"

#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

using namespace platform;
using namespace platform::sqlite;

namespace {

class StatementTest : public ::testing::Test {
protected:
    StatementTest() {
        connection.execute("CREATE TABLE items(name TEXT, bytes BLOB, number INTEGER, real REAL)");
    }

    // Its initializer runs before the constructor's body, so the CREATE TABLE there already has an
    // open database.
    Connection connection{":memory:"};
};

TEST_F(StatementTest, TextsAndBlobsRoundTripWithEmbeddedNulsAndKeepTheirType) {
    // The explicit length keeps both NULs; built from the literal alone, the string would stop at
    // the first one and hold just "a".
    const std::string text("a\0b\0", 4);
    const Data bytes{0, 0xff, 0, 7};
    // The integer needs more than 32 bits, and 0.1 has no exact binary form, so plain equality
    // below shows that both came back unchanged.
    connection.prepared("INSERT INTO items VALUES (?, ?, ?, ?)")
        .bindText(1, text)
        .bindBlob(2, bytes)
        .bindInteger(3, -(std::int64_t{1} << 62))
        .bindReal(4, 0.1)
        .step();
    // The same bytes now go into the TEXT column as a blob. SQLite's text affinity does not
    // convert blobs, so typeof must say "blob" for this row.
    connection.prepared("INSERT INTO items VALUES (?, ?, ?, ?)").bindBlob(1, text).bindNull(2).step();

    auto& rows = connection.prepared(
        "SELECT name, typeof(name), bytes, typeof(bytes), number, real FROM items ORDER BY rowid");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.text(0), text);
    EXPECT_EQ(rows.text(1), "text");
    EXPECT_EQ(rows.data(2), bytes);
    EXPECT_EQ(rows.text(3), "blob");
    EXPECT_EQ(rows.integer(4), -(std::int64_t{1} << 62));
    EXPECT_EQ(rows.real(5), 0.1);
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.bytes(0), text);
    EXPECT_EQ(rows.text(1), "blob");
    EXPECT_TRUE(rows.isNull(2));
    // The readers give empty values for NULL, so isNull is what tells it from a stored empty text
    // or blob.
    EXPECT_EQ(rows.text(2), "");
    EXPECT_EQ(rows.bytes(2), "");
    EXPECT_TRUE(rows.data(2).empty());
    EXPECT_FALSE(rows.step());
}

TEST_F(StatementTest, AFinishedOrAbandonedRunStartsAfreshWithNewParameters) {
    for (int i = 1; i <= 3; ++i)
        connection.prepared("INSERT INTO items(number) VALUES (?)").bindInteger(1, i).step();
    auto& larger = connection.prepared("SELECT number FROM items WHERE number > ? ORDER BY number");
    // Of 1, 2 and 3, the bound 1 lets 2 and 3 through; after this step 3 is unread and the run is
    // still open.
    ASSERT_TRUE(larger.bindInteger(1, 1).step());
    EXPECT_EQ(larger.integer(0), 2);
    // Binding mid-run starts a new run rather than failing as busy.
    ASSERT_TRUE(larger.bindInteger(1, 2).step());
    EXPECT_EQ(larger.integer(0), 3);
    EXPECT_FALSE(larger.step());
    // The run ended with its last row, parameters cleared: NULL matches nothing.
    EXPECT_FALSE(larger.step());
    {
        // The scope ends with 2 and 3 unread. The next run must give 1 again rather than go on
        // with 2.
        StatementUse use(larger);
        ASSERT_TRUE(use->bindInteger(1, 0).step());
    }
    ASSERT_TRUE(larger.bindInteger(1, 0).step());
    EXPECT_EQ(larger.integer(0), 1);
}

TEST_F(StatementTest, AFailureCarriesSqlitesCodesAndMessageAndLeavesTheStatementReusable) {
    connection.execute("CREATE UNIQUE INDEX items_by_name ON items(name)");
    auto& insert = connection.prepared("INSERT INTO items(name) VALUES (?)");
    insert.bindText(1, "same").step();
    try {
        insert.bindText(1, "same").step();
        FAIL() << "a duplicate was stored";
    } catch (const SqliteError& error) {
        // SQLite keeps the primary code in the low byte of the extended one: 2067 & 0xff is 19,
        // SQLITE_CONSTRAINT.
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        EXPECT_NE(error.localizedDescription().find("UNIQUE"), std::string::npos)
            << error.localizedDescription();
    }
    EXPECT_NO_THROW(insert.bindText(1, "other").step());

    try {
        // SQLite looks up tables while preparing, so this throws before any step.
        connection.prepared("SELECT missing FROM nowhere");
        FAIL() << "bad SQL was prepared";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
        EXPECT_NE(error.localizedDescription().find("nowhere"), std::string::npos)
            << error.localizedDescription();
    }
    EXPECT_THROW(connection.execute("NOT SQL"), SqliteError);
}

TEST_F(StatementTest, EveryBindMidRunStartsANewRunWithTheNewValue) {
    const Data bytes{0x61, 0x62};
    const struct {
        const char* kind;
        std::function<void(Statement&)> bind;
        const char* quoted;
    } cases[] = {
        {"text", [](Statement& s) { s.bindText(1, "x"); }, "'x'"},
        {"bytes", [](Statement& s) { s.bindBlob(1, std::string_view("ab")); }, "X'6162'"},
        {"data", [&](Statement& s) { s.bindBlob(1, bytes); }, "X'6162'"},
        {"integer", [](Statement& s) { s.bindInteger(1, 7); }, "7"},
        {"real", [](Statement& s) { s.bindReal(1, 0.5); }, "0.5"},
        {"null", [](Statement& s) { s.bindNull(1); }, "NULL"},
    };
    // quote() writes a value as an SQL literal, so its type shows as well: blob "ab" gives
    // X'6162'. Two VALUES rows leave each run unfinished after one step.
    auto& rows = connection.prepared("SELECT quote(?1) FROM (VALUES (1), (2))");
    for (const auto& bound : cases) {
        ASSERT_TRUE(rows.bindInteger(1, -1).step()) << bound.kind;
        EXPECT_EQ(rows.text(0), "-1") << bound.kind;
        bound.bind(rows); // the first run still has a row to give
        ASSERT_TRUE(rows.step()) << bound.kind;
        EXPECT_EQ(rows.text(0), bound.quoted) << bound.kind;
        rows.reset();
    }
}

} // namespace
