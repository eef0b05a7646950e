#pragma once

#include "Platform/CloudKit/Server/CloudStore.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <string>
#include <vector>

namespace platform::cloudkit {

class PostgresPushListener;

// The cloud in PostgreSQL, which any number of server processes share: each
// operation is one transaction on a connection of a small pool, its schema
// made or brought up to date on opening. Writers of one zone take turns on
// the zone's lock, so change feeds stay exact; writers of different zones run
// side by side. Pushes are announced with NOTIFY at commit, and one listening
// connection (opened on the first wait) wakes this process's waits.
//
// A database that cannot be reached answers serviceUnavailable (6); writes the
// database gave up on for waiting on each other are run again a few times,
// then answer zoneBusy (23).
class PostgresCloudStore final : public CloudStore {
public:
    // Throws PostgresSchemaError for a database that is not the cloud's, and
    // CloudError serviceUnavailable when it cannot be reached.
    explicit PostgresCloudStore(std::string connectionString, std::size_t maximumConnections = 16);
    ~PostgresCloudStore() override;

    void read(const std::function<void(CloudStoreTransaction&)>& work) override;
    void write(const std::function<void(CloudStoreTransaction&)>& work) override;
    bool runsWorkOnce() const override { return false; }
    PushSignal& pushSignal() override;

private:
    std::unique_ptr<pqxx::connection> connect();
    std::unique_ptr<pqxx::connection> acquire();
    void release(std::unique_ptr<pqxx::connection> connection);
    // A lost connection: the idle ones went with the same server.
    void discard();
    void run(bool writes, const std::function<void(CloudStoreTransaction&)>& work);

    std::string connectionString_;
    std::size_t maximumConnections_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    std::size_t open_ = 0;
    PushSignal pushSignal_;
    std::once_flag listening_;
    std::unique_ptr<PostgresPushListener> listener_;
};

} // namespace platform::cloudkit
