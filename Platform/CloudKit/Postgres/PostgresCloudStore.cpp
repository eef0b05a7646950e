/*
 * Runs each piece of work as one transaction on a pooled connection and turns the database's
 * failures into CloudErrors. read and write both go through run, which borrows a connection with
 * acquire and gives its place back with release however the attempt ends. mutex_ guards idle_ and
 * open_; open_ counts idle connections, lent ones and those still being made. The work may be
 * called again after a failed attempt, so it must bear being run from the start.
 */
#include "Platform/CloudKit/Postgres/PostgresCloudStore.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/Postgres/PostgresPushListener.h"
#include "Platform/CloudKit/Postgres/PostgresSchema.h"
#include "Platform/CloudKit/Postgres/PostgresTransaction.h"

#include <poll.h>

namespace platform::cloudkit {

namespace {
// Two writes that wait on each other's zones: one is chosen to fail and runs again.
constexpr int attemptsPerWrite = 5;
constexpr const char* lockNotAvailable = "55P03";
constexpr const char* diskFull = "53100";

// An idle connection has nothing to read unless its server hung up (a restart
// ends every session with a last message): such a one is not lent out again.
bool hungUp(pqxx::connection& connection) {
    // With a timeout of 0 poll answers at once: 0 means nothing is waiting, anything else counts
    // as hung up. A negative socket belongs to a connection that is already closed.
    pollfd watched{connection.sock(), POLLIN, 0};
    return watched.fd < 0 || poll(&watched, 1, 0) != 0;
}

CloudError unreachable(const std::exception& failure) {
    return CloudError(CloudErrorCode::serviceUnavailable,
                      std::string("The cloud's database cannot be reached: ") + failure.what());
}

CloudError failed(const pqxx::sql_error& failure) {
    const std::string state = failure.sqlstate();
    if (state == lockNotAvailable)
        return CloudError(CloudErrorCode::zoneBusy, "The zone is busy: try again.");
    if (state == diskFull)
        return CloudError(CloudErrorCode::quotaExceeded, "The cloud's database is full.");
    return CloudError(CloudErrorCode::internalError,
                      std::string("The cloud's database failed: ") + failure.what());
}
} // namespace

PostgresCloudStore::PostgresCloudStore(std::string connectionString, std::size_t maximumConnections)
    : connectionString_(std::move(connectionString)),
      maximumConnections_(std::max<std::size_t>(1, maximumConnections)) {
    // connect does not count what it makes, so open_ is raised by hand before release puts this
    // connection in the pool. The schema is in place before a second connection can be made.
    auto first = connect();
    PostgresSchema::migrate(*first);
    ++open_;
    release(std::move(first));
}

// Defined here because the header only declares PostgresPushListener, and its unique_ptr needs the
// whole type. Members go in reverse order, so the listener's thread ends before the pushSignal_ it
// wakes.
PostgresCloudStore::~PostgresCloudStore() = default;

std::unique_ptr<pqxx::connection> PostgresCloudStore::connect() {
    try {
        auto connection = std::make_unique<pqxx::connection>(connectionString_);
        // A zone held longer than this by another writer is busy, not a hang.
        connection->set_variable("lock_timeout", "'20s'");
        PostgresTransaction::prepare(*connection);
        return connection;
    } catch (const pqxx::broken_connection& failure) {
        throw unreachable(failure);
    }
}

std::unique_ptr<pqxx::connection> PostgresCloudStore::acquire() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !idle_.empty() || open_ < maximumConnections_; });
    // Each dead connection dropped here lowers open_, so there is room for the new one made below.
    while (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        if (!hungUp(*connection))
            return connection;
        --open_;
    }
    // The place is taken before the lock is let go: at 15 open of 16, one thread raises open_ to
    // 16 and the next one waits. Connecting itself runs unlocked, so other threads can still
    // borrow and release.
    ++open_;
    lock.unlock();
    try {
        return connect();
    } catch (...) {
        // Without giving the place back, each failed attempt would shrink the pool for good.
        lock.lock();
        --open_;
        released_.notify_one();
        throw;
    }
}

// A null pointer stands for a connection that was lost: its place is freed and nothing joins the
// idle ones.
void PostgresCloudStore::release(std::unique_ptr<pqxx::connection> connection) {
    std::lock_guard lock(mutex_);
    if (connection)
        idle_.push_back(std::move(connection));
    else
        --open_;
    released_.notify_one();
}

void PostgresCloudStore::discard() {
    std::lock_guard lock(mutex_);
    // Lent connections stay counted until their own run releases them. Several places may come
    // free at once, hence notify_all.
    open_ -= idle_.size();
    idle_.clear();
    released_.notify_all();
}

void PostgresCloudStore::read(const std::function<void(CloudStoreTransaction&)>& work) {
    run(false, work);
}

void PostgresCloudStore::write(const std::function<void(CloudStoreTransaction&)>& work) {
    run(true, work);
}

// A catch block that neither returns nor throws leads to another attempt. Rollbacks on attempts 1
// to 4 run the work again, one on attempt 5 ends with zoneBusy; a second broken connection ends it
// sooner.
void PostgresCloudStore::run(bool writes, const std::function<void(CloudStoreTransaction&)>& work) {
    bool reconnected = false;
    for (int attempt = 1;; ++attempt) {
        auto connection = acquire();
        try {
            if (writes) {
                pqxx::work transaction(*connection);
                PostgresTransaction store(transaction, true);
                work(store);
                // Flushed before the commit, so whatever this sends is part of the same
                // transaction.
                store.flush();
                transaction.commit();
            } else {
                // Repeatable read gives all the work's queries one snapshot, whatever other
                // writers commit meanwhile.
                pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> transaction(*connection);
                PostgresTransaction store(transaction, false);
                work(store);
                transaction.commit();
            }
            release(std::move(connection));
            return;
        } catch (const pqxx::broken_connection& failure) {
            connection.reset();
            release(nullptr);
            discard();
            // Nothing was committed, so one more try on a fresh connection is safe.
            if (std::exchange(reconnected, true))
                throw unreachable(failure);
        } catch (const pqxx::in_doubt_error& failure) {
            // The commit's outcome is unknown, and a second run could apply the change twice, so
            // this is reported and not tried again.
            connection.reset();
            release(nullptr);
            discard();
            throw CloudError(CloudErrorCode::serviceUnavailable,
                             std::string("The cloud's database went away while saving; the change may or may "
                                         "not have been kept: ") +
                                 failure.what());
        } catch (const pqxx::transaction_rollback& failure) {
            release(std::move(connection));
            if (attempt == attemptsPerWrite)
                throw CloudError(CloudErrorCode::zoneBusy,
                                 std::string("The zone is busy: ") + failure.what());
        } catch (const pqxx::sql_error& failure) {
            release(std::move(connection));
            throw failed(failure);
        } catch (...) {
            // Also reached by what the work itself throws. Unwinding has already ended the
            // transaction, so the connection can be lent again.
            release(std::move(connection));
            throw;
        }
    }
}

PushSignal& PostgresCloudStore::pushSignal() {
    // If the listener's constructor throws, the flag stays unset and the next call tries again.
    std::call_once(listening_, [&] {
        try {
            listener_ = std::make_unique<PostgresPushListener>(connectionString_, pushSignal_);
        } catch (const pqxx::broken_connection& failure) {
            throw unreachable(failure);
        }
    });
    return pushSignal_;
}

} // namespace platform::cloudkit
