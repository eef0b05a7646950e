#include "CloudTestSupport.h"
#include "Platform/CloudKit/Postgres/PostgresSchema.h"
#include "Platform/Foundation/ForkedPeer.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <thread>

using namespace cloudtest;

namespace {

const ZoneID zone = ownZone("CoupleSpace");

// Whether the child has ended, without waiting for it; its exit status once it has.
bool ended(pid_t child, std::optional<int>& status) {
    if (status)
        return true;
    int raw = 0;
    if (waitpid(child, &raw, WNOHANG) != child)
        return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

} // namespace

class PostgresCloudStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto cloud = openCloud();
        cloud->putUser(account("_alice"));
        saveZone(alice(cloud).privateCloudDatabase(), zone);
    }
    // A server of its own, as each server process has.
    std::shared_ptr<CloudServer> openCloud() {
        return std::make_shared<CloudServer>(std::make_shared<PostgresCloudStore>(schema.connectionString()));
    }
    static Container alice(const std::shared_ptr<CloudServer>& cloud,
                           const std::string& device = "alice-phone") {
        return Container(cloud, containerID, DeviceSession{"_alice", device});
    }

    PostgresTestSchema schema;
};

TEST_F(PostgresCloudStoreTest, ChangeFeedsStayExactWhileTwoProcessesWriteOneZone) {
    constexpr int batches = 60;
    std::set<std::string> written;
    PeerChannel channels[2];
    pid_t writers[2];
    for (int writer = 0; writer < 2; ++writer) {
        const std::string prefix = "w" + std::to_string(writer) + "-";
        for (int batch = 0; batch < batches; ++batch)
            for (int i = 0; i <= batch % 4; ++i)
                written.insert(prefix + std::to_string(batch) + "-" + std::to_string(i));
        writers[writer] =
            forkPeer(channels[writer],
                     [&](PeerChannel& parent) {
                         auto own = alice(openCloud(), "alice-mac-" + prefix).privateCloudDatabase();
                         if (parent.receive() != "go")
                             return false;
                         for (int batch = 0; batch < batches; ++batch) {
                             std::vector<Record> records;
                             for (int i = 0; i <= batch % 4; ++i)
                                 records.push_back(makeRecord(
                                     "Note", prefix + std::to_string(batch) + "-" + std::to_string(i), zone));
                             if (own.modifyRecords(records, {}, SavePolicy::changedKeys, true).overallError)
                                 return false;
                         }
                         return true;
                     },
                     {&channels[1 - writer]});
    }

    auto reader = alice(openCloud()).privateCloudDatabase();
    std::optional<ServerChangeToken> token;
    std::multiset<std::string> seen;
    for (auto& channel : channels)
        channel.send("go");
    std::optional<int> statuses[2];
    for (bool writing = true; writing;) {
        // A fetch that begins after both writers ended sees their last change.
        writing = !(ended(writers[0], statuses[0]) & ended(writers[1], statuses[1]));
        const auto changes = reader.fetchZoneChanges(zone, token);
        for (const auto& record : changes.changedRecords)
            seen.insert(record.recordID().recordName);
        token = changes.changeToken;
    }
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], 0);
    std::vector<std::string> skipped;
    std::set_difference(written.begin(), written.end(), seen.begin(), seen.end(),
                        std::back_inserter(skipped));
    EXPECT_TRUE(skipped.empty()) << skipped.size() << " changes skipped, the first " << skipped.front();
    EXPECT_EQ(seen.size(), std::set<std::string>(seen.begin(), seen.end()).size())
        << "a change was read twice";
    EXPECT_EQ(seen.size(), written.size());
}

TEST_F(PostgresCloudStoreTest, ConcurrentSavesWithOneChangeTagLetExactlyOneWin) {
    const RecordID contested{"contested", zone};
    saveOne(alice(openCloud()).privateCloudDatabase(), makeRecord("Note", "contested", zone));
    PeerChannel channels[2];
    pid_t savers[2];
    for (int saver = 0; saver < 2; ++saver)
        savers[saver] = forkPeer(
            channels[saver],
            [&](PeerChannel& parent) {
                auto own = alice(openCloud(), "alice-mac-" + std::to_string(saver)).privateCloudDatabase();
                Record copy = valueOf(own.fetchRecords({contested}).records.find(contested));
                copy.set("body", "edit " + std::to_string(saver));
                parent.send("fetched");
                if (parent.receive() != "go")
                    return false;
                const auto result = own.modifyRecords({copy}, {}, SavePolicy::ifServerRecordUnchanged, false);
                parent.send(codeText(result.saveResults.find(contested)));
                return true;
            },
            {&channels[1 - saver]});
    for (auto& channel : channels)
        ASSERT_EQ(channel.receive(), "fetched");

    // Holding the zone's lock until both saves wait for it makes them meet:
    // each must look at the record only once it has the lock.
    pqxx::connection holder(schema.connectionString());
    pqxx::work held(holder);
    held.exec_params(
        "SELECT 1 FROM zone_sequences WHERE owner = $1 AND container = $2 AND zone = $3 FOR UPDATE",
        pqxx::binarystring("_alice", 6), pqxx::binarystring(containerID.data(), containerID.size()),
        pqxx::binarystring("CoupleSpace", 11));
    for (auto& channel : channels)
        channel.send("go");
    std::optional<int> statuses[2];
    pqxx::connection watcher(schema.connectionString());
    while (!(ended(savers[0], statuses[0]) & ended(savers[1], statuses[1]))) {
        pqxx::nontransaction look(watcher);
        if (look.exec1("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
                       "current_database()")[0]
                .as<int>() == 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the savers' progress, not a timing check
    }
    held.commit();

    std::vector<std::string> outcomes{channels[0].receive(), channels[1].receive()};
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"14", "saved"}));
    EXPECT_EQ(exitStatusOf(savers[0]), 0);
    EXPECT_EQ(exitStatusOf(savers[1]), 0);
}

TEST_F(PostgresCloudStoreTest, APushCommittedByAnotherServerProcessWakesItsDevicesWait) {
    PeerChannel channel;
    const pid_t other = forkPeer(channel, [&](PeerChannel& parent) {
        PostgresCloudStore store(schema.connectionString());
        if (parent.receive() != "go")
            return false;
        store.write([](CloudStoreTransaction& t) { t.enqueuePush("bob-phone", containerID, "{}"); });
        return true;
    });
    PostgresCloudStore store(schema.connectionString());
    auto& signal = store.pushSignal();
    const auto mark = signal.mark();
    channel.send("go");
    EXPECT_TRUE(signal.wait("bob-phone", mark, std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_EQ(exitStatusOf(other), 0);
    store.write([](CloudStoreTransaction& t) {
        EXPECT_EQ(t.takePushes("bob-phone", containerID), std::vector<std::string>{"{}"});
    });
}

TEST_F(PostgresCloudStoreTest, ADatabaseOfSomethingElseOrOfANewerVersionIsRefusedUntouched) {
    PostgresTestSchema foreign;
    {
        pqxx::connection connection(foreign.connectionString());
        pqxx::work work(connection);
        work.exec0("CREATE TABLE calendar_items(id integer)");
        work.commit();
    }
    PostgresTestSchema newer;
    {
        PostgresCloudStore made(newer.connectionString());
        pqxx::connection connection(newer.connectionString());
        pqxx::work work(connection);
        work.exec0("UPDATE cloud_schema SET version = 99");
        work.commit();
    }
    const struct {
        const PostgresTestSchema& schema;
        const char* refusal;
        const char* tables;
    } cases[] = {
        {foreign, "is not a cloud database", "calendar_items"},
        {newer, "newer version (schema 99)", nullptr},
    };
    for (const auto& c : cases) {
        try {
            PostgresCloudStore store(c.schema.connectionString());
            ADD_FAILURE() << c.refusal << ": opened";
        } catch (const PostgresSchemaError& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
        pqxx::connection connection(c.schema.connectionString());
        pqxx::nontransaction look(connection);
        if (c.tables)
            EXPECT_EQ(look.exec1("SELECT string_agg(tablename, ',') FROM pg_tables WHERE schemaname = "
                                 "current_schema()")[0]
                          .as<std::string>(),
                      c.tables);
        else
            EXPECT_EQ(look.exec1("SELECT version FROM cloud_schema")[0].as<int>(), 99);
    }
}
