#pragma once

namespace platform::sqlite {

class Connection;

// One transaction on a connection, rolled back when its scope ends before
// commit(), however it ends. Every cached statement is reset at the end, so
// no abandoned run keeps the old snapshot or holds a lock. A rollback that
// fails is logged, never thrown: the failure that ended the scope is the one
// its caller hears.
class Transaction {
public:
    enum class Lock {
        deferred,  // takes locks as statements need them: for reads
        immediate, // takes the write lock up front, so conflicting writers queue
        exclusive, // keeps readers out too, as while a file is being made
    };

    // Throws SqliteError when the transaction cannot begin.
    explicit Transaction(Connection& connection, Lock lock = Lock::deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws SqliteError; the transaction then stays open until its scope ends.
    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace platform::sqlite
