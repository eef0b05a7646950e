/*
 * Runs BEGIN in the constructor and then either COMMIT or, from the destructor, ROLLBACK, with
 * open_ telling whether the rollback is still due.
 */
#include "Platform/Sqlite/Transaction.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"

namespace platform::sqlite {

namespace {

const char* beginStatement(Transaction::Lock lock) {
    switch (lock) {
    case Transaction::Lock::deferred:
        return "BEGIN DEFERRED";
    case Transaction::Lock::immediate:
        return "BEGIN IMMEDIATE";
    case Transaction::Lock::exclusive:
        return "BEGIN EXCLUSIVE";
    }
    return "BEGIN";
}

} // namespace

Transaction::Transaction(Connection& connection, Lock lock) : connection_(connection) {
    connection_.execute(beginStatement(lock));
}

Transaction::~Transaction() {
    if (!open_)
        return;
    connection_.resetStatements();
    try {
        connection_.execute("ROLLBACK");
    } catch (const SqliteError& failure) {
        Logger("platform.sqlite", "transaction").error(std::string("Rollback failed: ") + failure.what());
    }
}

void Transaction::commit() {
    // A statement still in a run could make COMMIT fail as busy or keep its read lock afterwards.
    connection_.resetStatements();
    connection_.execute("COMMIT");
    // Reached only when COMMIT succeeded; had it thrown, the destructor would roll back.
    open_ = false;
}

} // namespace platform::sqlite
