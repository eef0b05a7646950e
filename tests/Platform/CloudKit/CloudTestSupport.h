#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/Network/CloudWireService.h"
#include "Platform/CloudKit/Network/WireCloudConnection.h"
#include "Platform/CloudKit/Postgres/PostgresCloudStore.h"
#include "Platform/CloudKit/Server/CloudServer.h"
#include "Platform/CloudKit/Server/MemoryCloudStore.h"
#include "Platform/CloudKit/Server/SqliteCloudStore.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "PostgresTestCluster.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace cloudtest {

using namespace platform;
using namespace platform::cloudkit;

inline const std::string containerID = "iCloud.app.tandri.Tandri";

using ::TemporaryDirectory;

// Devices call the server in this process.
struct InProcessCalls {
    std::shared_ptr<CloudConnection> connect(const std::shared_ptr<CloudServer>& server,
                                             const DeviceSession&) {
        return server;
    }
};

struct MemoryBackend : InProcessCalls {
    static constexpr const char* name = "memory";
    std::shared_ptr<MemoryCloudStore> store = std::make_shared<MemoryCloudStore>();

    std::shared_ptr<CloudStore> openStore(const std::filesystem::path&) { return store; }
};

struct SqliteBackend : InProcessCalls {
    static constexpr const char* name = "sqlite";

    std::shared_ptr<CloudStore> openStore(const std::filesystem::path& directory) {
        return std::make_shared<SqliteCloudStore>(directory / "cloud.sqlite");
    }
};

// One schema of the program's cluster per test; a restart reopens the same one.
struct PostgresBackend : InProcessCalls {
    static constexpr const char* name = "Postgres";
    PostgresTestSchema schema;

    std::shared_ptr<CloudStore> openStore(const std::filesystem::path&) {
        return std::make_shared<PostgresCloudStore>(schema.connectionString());
    }
};

// Every call and answer goes through the wire's bytes both ways, as over the
// network, the device known to the far side by its credentials alone. A
// signed-out device has none, so it calls the server directly.
struct WireBackend {
    static constexpr const char* name = "wire";
    std::shared_ptr<MemoryCloudStore> store = std::make_shared<MemoryCloudStore>();

    std::shared_ptr<CloudStore> openStore(const std::filesystem::path&) { return store; }
    std::shared_ptr<CloudConnection> connect(const std::shared_ptr<CloudServer>& server,
                                             const DeviceSession& session) {
        if (!session.userRecordName)
            return server;
        server->registerDevice(*session.userRecordName, session.deviceID);
        auto service = std::make_shared<CloudWireService>(server);
        AuthenticatedDevice device{*session.userRecordName, session.deviceID};
        return std::make_shared<WireCloudConnection>(
            [service, device](WireCall, const Data& request, const CallOptions& options) {
                return service->answer(request, device, options.cancellation);
            });
    }
};

// The contract every backend passes: a fixture over one cloud, with helpers
// to make users, devices and records.
template <class Backend> class CloudContract : public ::testing::Test {
protected:
    CloudContract() { restartCloud(); }

    // A new server over the same storage, as after a restart of the cloud.
    void restartCloud(CloudConfiguration newConfiguration) {
        configuration = std::move(newConfiguration);
        server = std::make_shared<CloudServer>(backend.openStore(directory.path()), configuration, clock);
    }
    void restartCloud() { restartCloud(configuration); }

    std::string addUser(const std::string& given, std::optional<std::string> email = std::nullopt) {
        UserAccount account;
        account.userRecordName = "_" + given;
        account.nameComponents = PersonNameComponents{given, std::nullopt, "Tester", std::nullopt};
        account.emailAddress = std::move(email);
        server->putUser(account);
        return account.userRecordName;
    }
    Container device(const std::optional<std::string>& user, const std::string& deviceID = "") {
        DeviceSession session{user, deviceID.empty() ? user.value_or("signed-out") + "-phone" : deviceID};
        return Container(backend.connect(server, session), containerID, session);
    }

    TemporaryDirectory directory;
    Backend backend;
    CloudConfiguration configuration;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760000000});
    std::shared_ptr<CloudServer> server;
};

inline UserAccount account(const std::string& userRecordName) {
    UserAccount account;
    account.userRecordName = userRecordName;
    return account;
}

// A save's outcome as one process tells another: "saved", or the error's code.
inline std::string codeText(const std::variant<Record, CloudError>* result) {
    if (!result)
        return "missing";
    if (const auto* error = std::get_if<CloudError>(result))
        return std::to_string(error->rawCode());
    return "saved";
}

inline ZoneID ownZone(const std::string& name) {
    return ZoneID{name, currentUserDefaultName};
}

inline Record makeRecord(const std::string& type, const std::string& name, const ZoneID& zone) {
    return Record(type, RecordID{name, zone});
}

template <class Value> const Value& valueOf(const std::variant<Value, CloudError>* result) {
    if (!result)
        throw std::runtime_error("no per-item result");
    if (const auto* error = std::get_if<CloudError>(result))
        throw std::runtime_error(std::string("item failed: ") + error->what());
    return std::get<Value>(*result);
}

template <class Value>
std::optional<CloudErrorCode> errorCodeOf(const std::variant<Value, CloudError>* result) {
    if (!result || !std::holds_alternative<CloudError>(*result))
        return std::nullopt;
    return std::get<CloudError>(*result).code();
}

// The code of the CloudError the call throws; none when it throws nothing.
template <class Call> std::optional<CloudErrorCode> thrownCode(Call&& call) {
    try {
        call();
    } catch (const CloudError& error) {
        return error.code();
    }
    return std::nullopt;
}

inline Record saved(const ModifyRecordsResult& result, const RecordID& recordID) {
    return valueOf(result.saveResults.find(recordID));
}

inline void saveZone(Database database, const ZoneID& zone) {
    const auto result = database.modifyRecordZones({RecordZone{zone}}, {});
    ASSERT_FALSE(result.overallError) << result.overallError->what();
}

inline Record saveOne(Database database, Record record, SavePolicy policy = SavePolicy::changedKeys) {
    const RecordID recordID = record.recordID();
    return saved(database.modifyRecords({std::move(record)}, {}, policy, false), recordID);
}

// The names of every page of a query's matches, cursor after cursor.
inline std::vector<std::string> queriedNames(Database database, const Query& query, const ZoneID& zone,
                                             std::optional<std::size_t> limit = std::nullopt) {
    std::vector<std::string> found;
    auto page = database.perform(query, zone, std::nullopt, limit);
    while (true) {
        for (const auto& [recordID, result] : page.matchResults.items)
            found.push_back(recordID.recordName);
        if (!page.cursor)
            return found;
        page = database.continueQuery(*page.cursor, std::nullopt, limit);
    }
}

// A mirror with its stable key, or without one.
inline Record mirrorWithKey(const std::string& name, const ZoneID& zone,
                            const std::optional<std::string>& key) {
    Record record = makeRecord("EventMirror", name, zone);
    if (key)
        record.set("stableKey", *key);
    return record;
}

inline std::vector<std::string> names(const std::vector<Record>& records) {
    std::vector<std::string> found;
    for (const auto& record : records)
        found.push_back(record.recordID().recordName);
    return found;
}

} // namespace cloudtest

namespace cloudtest {
// The stores, and the calls over each way a device reaches a server.
using CloudBackends = ::testing::Types<MemoryBackend, SqliteBackend, PostgresBackend>;
using CloudCallBackends = ::testing::Types<MemoryBackend, SqliteBackend, PostgresBackend, WireBackend>;

struct BackendNames {
    template <class Backend> static std::string GetName(int) { return Backend::name; }
};
} // namespace cloudtest
