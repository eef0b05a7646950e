#include "CloudTestSupport.h"
#include "Platform/CloudKit/Postgres/PostgresBinaryArray.h"
#include "Platform/CloudKit/Postgres/PostgresSchema.h"
#include "Platform/CloudKit/Postgres/PostgresTransaction.h"
#include "Platform/CloudKit/RecordArchiving.h"
#include "Platform/Foundation/ForkedPeer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

using namespace cloudtest;

namespace {

const ZoneID zone = ownZone("CoupleSpace");

// Whether the child has ended, leaving it to be waited for.
bool hasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

pqxx::binarystring bytes(const std::string& text) {
    return pqxx::binarystring(text.data(), text.size());
}

// One of alice's zones held locked by a third connection, as a long write would hold it.
class HeldZone {
public:
    HeldZone(const std::string& connectionString, const std::string& zoneName)
        : connection_(connectionString), work_(connection_) {
        work_.exec_params("SELECT 1 FROM zone_sequences WHERE owner = $1 AND container = $2 AND zone = $3 "
                          "FOR UPDATE",
                          bytes("_alice"), bytes(containerID), bytes(zoneName));
    }
    // Makes the zone under the lock, as a write that creates it does.
    void makeZone(const std::string& zoneName) {
        work_.exec_params("INSERT INTO zones(owner, id, epoch) SELECT owner, id, last + 1 "
                          "FROM zone_sequences WHERE owner = $1 AND container = $2 AND zone = $3",
                          bytes("_alice"), bytes(containerID), bytes(zoneName));
        work_.exec_params(
            "UPDATE zone_sequences SET last = last + 1 WHERE owner = $1 AND container = $2 AND zone = $3",
            bytes("_alice"), bytes(containerID), bytes(zoneName));
    }
    // Indexes a text field of the zone under the lock, as a query's indexing does.
    void indexField(const std::string& zoneName, const std::string& recordType, const std::string& key) {
        work_.exec_params("INSERT INTO indexed_texts(owner, zone, type, key) SELECT owner, id, $4, $5 "
                          "FROM zone_sequences WHERE owner = $1 AND container = $2 AND zone = $3",
                          bytes("_alice"), bytes(containerID), bytes(zoneName), bytes(recordType),
                          bytes(key));
    }
    void release() { work_.commit(); }

private:
    pqxx::connection connection_;
    pqxx::work work_;
};

// Waits until this many transactions wait for a lock, or until the children
// ended without waiting (the fault the test is there to show).
void awaitLockWaiters(const std::string& connectionString, int count, std::initializer_list<pid_t> children) {
    pqxx::connection watcher(connectionString);
    while (!std::all_of(children.begin(), children.end(), hasEnded)) {
        pqxx::nontransaction look(watcher);
        if (look.exec1("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                       "datname = current_database()")[0]
                .as<int>() >= count)
            return;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(5)); // the children's progress, not a timing check
    }
}

// A database brought to an older version of the schema, then filled as that version held a cloud.
void fillOlderCloud(const PostgresTestSchema& schema, int version,
                    const std::function<void(pqxx::work&)>& fill) {
    pqxx::connection connection(schema.connectionString());
    PostgresSchema::migrate(connection, version);
    pqxx::work work(connection);
    fill(work);
    work.commit();
}

// The prepared statements a connection runs, each one round trip, as libpq's
// trace of the messages it sends names them.
class StatementTrace {
public:
    explicit StatementTrace(pqxx::connection_base& connection)
        : connection_(connection), file_(open_memstream(&buffer_, &size_)) {
        connection_.trace(file_);
    }
    ~StatementTrace() {
        connection_.trace(nullptr);
        std::fclose(file_);
        std::free(buffer_);
    }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    // A frontend's Bind message: <time> F <length> Bind "<portal>" "<statement>" ...
    std::vector<std::string> statements() {
        std::fflush(file_);
        std::istringstream lines(std::string(buffer_, size_));
        std::vector<std::string> names;
        for (std::string line; std::getline(lines, line);) {
            const auto bind = line.find("\tBind\t");
            if (line.find("\tF\t") == std::string::npos || bind == std::string::npos)
                continue;
            std::size_t quote = bind;
            for (int skipped = 0; skipped < 3; ++skipped)
                quote = line.find('"', quote + 1);
            names.push_back(line.substr(quote + 1, line.find('"', quote + 1) - quote - 1));
        }
        return names;
    }

private:
    pqxx::connection_base& connection_;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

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
    // The outcome of a save by another server process that waited for the
    // zone's lock while a third connection held it and did its work under it.
    std::string saveBehindHeldZone(const Record& record, const std::function<void(HeldZone&)>& underLock) {
        PeerChannel channel;
        const pid_t saver = forkPeer(channel, [&](PeerChannel& parent) {
            if (parent.receive() != "go")
                return false;
            auto own = alice(openCloud(), "alice-mac").privateCloudDatabase();
            const auto result = own.modifyRecords({record}, {}, SavePolicy::allKeys, false);
            parent.send(codeText(result.saveResults.find(record.recordID())));
            return true;
        });
        HeldZone held(schema.connectionString(), record.recordID().zoneID.zoneName);
        channel.send("go");
        awaitLockWaiters(schema.connectionString(), 1, {saver});
        underLock(held);
        held.release();
        const auto outcome = channel.receive();
        EXPECT_EQ(exitStatusOf(saver), 0);
        return outcome;
    }

    PostgresTestSchema schema;
};

// A zone's first records are written before the database has gathered any
// statistics; a look-up by name that scanned the zone would make a first
// sync of thousands of records quadratic.
TEST_F(PostgresCloudStoreTest, LookUpsByNameTakeThePrimaryKeyBeforeTheDatabaseHasStatistics) {
    auto database = alice(openCloud()).privateCloudDatabase();
    for (int batch = 0; batch < 3; ++batch) {
        std::vector<Record> records;
        for (int i = 0; i < 200; ++i)
            records.push_back(makeRecord("Note", "note-" + std::to_string(batch * 200 + i), zone));
        ASSERT_FALSE(database.modifyRecords(records, {}, SavePolicy::allKeys, true).overallError);
    }
    pqxx::connection connection(schema.connectionString());
    PostgresTransaction::prepare(connection);
    pqxx::nontransaction look(connection);
    const auto zoneNumber =
        look.exec_params1("SELECT id FROM zone_sequences WHERE owner = $1 AND container = $2 AND zone = $3",
                          bytes("_alice"), bytes(containerID), bytes(zone.zoneName))[0]
            .as<std::int64_t>();
    const std::string zoneArguments = "convert_to('_alice', 'UTF8'), " + std::to_string(zoneNumber);
    const std::string arguments = zoneArguments + ", convert_to('note-42', 'UTF8')";
    const auto expectLookUpByKey = [&](const std::string& statement, const std::string& arguments) {
        std::string plan;
        for (const auto& row : look.exec("EXPLAIN EXECUTE \"" + statement + "\"(" + arguments + ")"))
            plan += row[0].as<std::string>() + "\n";
        // The name among the key's conditions: the index finds the record, not a walk through the zone.
        const auto start = plan.find("Index Cond:");
        const std::string condition =
            start == std::string::npos ? "" : plan.substr(start, plan.find('\n', start) - start);
        EXPECT_NE(plan.find("records_pkey"), std::string::npos) << statement << ":\n" << plan;
        EXPECT_NE(condition.find("name = "), std::string::npos) << statement << ":\n" << plan;
        EXPECT_EQ(plan.find("Hash"), std::string::npos) << statement << ":\n" << plan;
    };
    for (const char* statement : {"record", "parentName"}) {
        // Run once as the store runs it, which prepares it on the server.
        look.exec_prepared(statement, bytes("_alice"), zoneNumber, bytes("note-42"));
        expectLookUpByKey(statement, arguments);
    }
    // As the store sends a call's names: a bytea array in binary form.
    PostgresBinaryArray names(PostgresBinaryArray::Element::bytea, 200);
    std::string literal = "{";
    for (int i = 0; i < 200; ++i) {
        names.add("note-" + std::to_string(i));
        literal += (i == 0 ? "note-" : ",note-") + std::to_string(i);
    }
    literal += "}";
    EXPECT_EQ(look.exec_prepared("records", bytes("_alice"), zoneNumber, names.parameter()).size(), 200u);
    const auto arrayArguments = zoneArguments + ", " + look.quote(literal) + "::bytea[]";
    expectLookUpByKey("records", arrayArguments);
}

// Each element as the database reads it back, in order: the bytes that a
// text literal would have to escape, nulls, the ends of the number range and
// arrays with no element at all.
TEST_F(PostgresCloudStoreTest, BinaryArrayParametersReachTheDatabaseElementForElement) {
    using Element = PostgresBinaryArray::Element;
    const std::string awkward{"\"\\{},\0\xff NULL", 12};
    const std::string large(100000, 'x');
    pqxx::connection connection(schema.connectionString());
    pqxx::nontransaction look(connection);
    const auto readBack = [&](const PostgresBinaryArray& array, const std::string& type) {
        std::vector<std::optional<std::string>> elements;
        for (const auto& row : look.exec_params(
                 "SELECT CASE WHEN e IS NULL THEN NULL ELSE " +
                     std::string(type == "bytea" ? "encode(e, 'hex')" : "e::text") +
                     " END FROM unnest($1::" + type + "[]) WITH ORDINALITY AS a(e, i) ORDER BY i",
                 array.parameter()))
            elements.push_back(row[0].is_null() ? std::nullopt : std::optional(row[0].as<std::string>()));
        return elements;
    };
    const auto hex = [](const std::string& bytes) {
        constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (const unsigned char c : bytes)
            text += {digits[c >> 4], digits[c & 0xf]};
        return std::optional(text);
    };

    PostgresBinaryArray texts(Element::bytea, 5);
    for (const auto* bytes : {&awkward, &large})
        texts.add(*bytes);
    texts.addNull();
    texts.add(std::string());
    texts.add(std::string("note"));
    EXPECT_EQ(readBack(texts, "bytea"), (std::vector<std::optional<std::string>>{
                                            hex(awkward), hex(large), std::nullopt, "", hex("note")}));

    PostgresBinaryArray numbers(Element::bigint, 4);
    for (const std::int64_t number :
         {std::int64_t(0), std::int64_t(-1), std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max()})
        numbers.add(number);
    EXPECT_EQ(readBack(numbers, "bigint"), (std::vector<std::optional<std::string>>{
                                               "0", "-1", "-9223372036854775808", "9223372036854775807"}));

    PostgresBinaryArray flags(Element::boolean, 2);
    flags.add(true);
    flags.add(false);
    EXPECT_EQ(readBack(flags, "boolean"), (std::vector<std::optional<std::string>>{"true", "false"}));

    for (const auto& [element, type] :
         {std::pair{Element::bytea, "bytea"}, std::pair{Element::bigint, "bigint"},
          std::pair{Element::boolean, "boolean"}})
        EXPECT_TRUE(readBack(PostgresBinaryArray(element, 0), type).empty()) << type;
    // Fewer elements than counted would reach the database as a damaged array.
    PostgresBinaryArray short_(Element::bigint, 2);
    short_.add(std::int64_t(1));
    EXPECT_THROW(short_.parameter(), std::logic_error);
}

// A write's first look at a zone waits for the zone's lock and learns the
// zone's epoch with it: what it learns must be the zone as the writer it
// waited for left it, not as it stood when the look began.
TEST_F(PostgresCloudStoreTest, AWriteThatWaitedForAZonesLockSeesTheZoneTheWriterBeforeItMade) {
    const ZoneID later = ownZone("Later");
    {
        // Made and deleted once, the zone keeps its counter, which a lock can be taken on.
        auto own = alice(openCloud()).privateCloudDatabase();
        saveZone(own, later);
        ASSERT_FALSE(own.modifyRecordZones({}, {later}).overallError);
    }
    EXPECT_EQ(saveBehindHeldZone(makeRecord("Note", "early", later),
                                 [](HeldZone& held) { held.makeZone("Later"); }),
              "saved");
}

// A field indexed by the writer that held the zone is one this write's
// records are indexed by: the fields are read after the lock, not before it.
TEST_F(PostgresCloudStoreTest, AWriteThatWaitedForAZonesLockIndexesTheFieldsTheWriterBeforeItIndexed) {
    EXPECT_EQ(saveBehindHeldZone(
                  mirrorWithKey("m1", zone, "k1"),
                  [](HeldZone& held) { held.indexField("CoupleSpace", "EventMirror", "stableKey"); }),
              "saved");
    EXPECT_EQ(queriedNames(alice(openCloud()).privateCloudDatabase(),
                           Query{"EventMirror", QueryPredicate::equals("stableKey", "k1")}, zone),
              std::vector<std::string>{"m1"});
}

// A zone's indexed fields come with the zone's own look-up, so a write of
// its records or a query of its index costs no round trip to learn them.
TEST_F(PostgresCloudStoreTest, AZonesIndexedFieldsComeWithItsLookUp) {
    const ZoneKey couple{containerID, "_alice", zone.zoneName};
    PostgresCloudStore(schema.connectionString()).write([&](CloudStoreTransaction& t) {
        t.indexText(couple, "EventMirror", "stableKey");
    });
    pqxx::connection connection(schema.connectionString());
    PostgresTransaction::prepare(connection);
    const auto mirror = [&](const std::string& name, std::int64_t sequence) {
        return StoredRecord{
            name, "EventMirror", sequence, false, "", archiveRecord(mirrorWithKey(name, zone, "k1"))};
    };
    const struct {
        const char* what;
        bool writes;
        std::function<void(PostgresTransaction&)> work;
        std::vector<std::string> statements;
    } cases[] = {
        {"a save",
         true,
         [&](PostgresTransaction& t) { t.putRecord(couple, mirror("m1", t.nextZoneSequence(couple))); },
         {"lockZone", "putRecords", "forgetTexts", "putTexts"}},
        {"a query by value",
         false,
         [&](PostgresTransaction& t) {
             ASSERT_TRUE(t.indexesText(couple, "EventMirror", "stableKey"));
             EXPECT_EQ(t.namesWithText(couple, "EventMirror", "stableKey", {"k1"}, "", 10),
                       std::vector<std::string>{"m1"});
         },
         {"zoneRow", "namesWithText"}},
    };
    for (const auto& c : cases) {
        StatementTrace trace(connection);
        if (c.writes) {
            pqxx::work work(connection);
            PostgresTransaction t(work, true);
            c.work(t);
            t.flush();
            work.commit();
        } else {
            pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> work(connection);
            PostgresTransaction t(work, false);
            c.work(t);
            work.commit();
        }
        EXPECT_EQ(trace.statements(), c.statements) << c.what;
    }
}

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
    for (bool writing = true; writing;) {
        // A fetch that begins after both writers ended sees their last change.
        writing = !(hasEnded(writers[0]) && hasEnded(writers[1]));
        const auto changes = reader.fetchZoneChanges(zone, token);
        for (const auto& record : changes.changedRecords)
            seen.insert(record.recordID().recordName);
        token = changes.changeToken;
    }
    EXPECT_EQ(exitStatusOf(writers[0]), 0);
    EXPECT_EQ(exitStatusOf(writers[1]), 0);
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
    HeldZone held(schema.connectionString(), "CoupleSpace");
    for (auto& channel : channels)
        channel.send("go");
    awaitLockWaiters(schema.connectionString(), 2, {savers[0], savers[1]});
    held.release();

    std::vector<std::string> outcomes{channels[0].receive(), channels[1].receive()};
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"14", "saved"}));
    EXPECT_EQ(exitStatusOf(savers[0]), 0);
    EXPECT_EQ(exitStatusOf(savers[1]), 0);
}

TEST_F(PostgresCloudStoreTest, TwoSavesThatLockTwoZonesInTurnBothLandWhenTheDatabaseBreaksTheirDeadlock) {
    const ZoneID calendar = ownZone("Calendar");
    saveZone(alice(openCloud()).privateCloudDatabase(), calendar);
    // The first takes CoupleSpace then Calendar, the second the other way round.
    const std::vector<ZoneID> orders[2] = {{zone, calendar}, {calendar, zone}};
    PeerChannel channels[2];
    pid_t savers[2];
    for (int saver = 0; saver < 2; ++saver)
        savers[saver] =
            forkPeer(channels[saver],
                     [&](PeerChannel& parent) {
                         auto own =
                             alice(openCloud(), "alice-mac-" + std::to_string(saver)).privateCloudDatabase();
                         std::vector<Record> records;
                         for (const auto& inZone : orders[saver])
                             records.push_back(makeRecord("Note", "from-" + std::to_string(saver), inZone));
                         if (parent.receive() != "go")
                             return false;
                         const auto result = own.modifyRecords(records, {}, SavePolicy::changedKeys, false);
                         std::string outcome;
                         for (const auto& record : records)
                             outcome += codeText(result.saveResults.find(record.recordID())) + " ";
                         parent.send(outcome);
                         return true;
                     },
                     {&channels[1 - saver]});

    // The first waits for CoupleSpace; the second then holds Calendar and waits
    // for CoupleSpace behind it. Released, the first takes CoupleSpace and
    // waits for Calendar: each waits for the other.
    HeldZone held(schema.connectionString(), "CoupleSpace");
    channels[0].send("go");
    awaitLockWaiters(schema.connectionString(), 1, {savers[0]});
    channels[1].send("go");
    awaitLockWaiters(schema.connectionString(), 2, {savers[0], savers[1]});
    held.release();

    EXPECT_EQ(channels[0].receive(), "saved saved ");
    EXPECT_EQ(channels[1].receive(), "saved saved ");
    EXPECT_EQ(exitStatusOf(savers[0]), 0);
    EXPECT_EQ(exitStatusOf(savers[1]), 0);
    auto own = alice(openCloud()).privateCloudDatabase();
    for (const auto& inZone : {zone, calendar}) {
        auto saved = names(own.fetchZoneChanges(inZone, std::nullopt).changedRecords);
        std::sort(saved.begin(), saved.end()); // the one the database chose to run again came second
        EXPECT_EQ(saved, (std::vector<std::string>{"from-0", "from-1"}));
    }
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

// A cloud as the schema before zones had numbers held it: a zone with records,
// a tombstone, a share token and a member; a deleted zone, of which only its
// counter is left; a zone made before counters were kept for every zone.
TEST_F(PostgresCloudStoreTest, ACloudOfTheSchemaBeforeZoneNumbersComesUpWhole) {
    PostgresTestSchema older;
    fillOlderCloud(older, 3, [](pqxx::work& work) {
        work.exec0(R"sql(
INSERT INTO zone_sequences(owner, container, zone, last) VALUES
    ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 7), ('_alice', 'iCloud.app.tandri.Tandri', 'Gone', 4);
INSERT INTO zones(owner, container, zone, epoch) VALUES
    ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 1), ('_alice', 'iCloud.app.tandri.Tandri', 'Early', 3);
INSERT INTO records(owner, container, zone, name, type, sequence, deleted, hierarchy, archive) VALUES
    ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 'a', 'Note', 2, false, '', 'archive of a'),
    ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 'b', 'Note', 5, true, 'a', NULL),
    ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 'share-1', 'cloudkit.share', 7, false, 'a', 'share'),
    ('_alice', 'iCloud.app.tandri.Tandri', 'Early', 'e', 'Note', 5, false, '', 'archive of e');
INSERT INTO share_tokens(owner, container, zone, token, share) VALUES
    ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 'token-1', 'share-1');
INSERT INTO memberships(owner, container, zone, share, member, acceptance) VALUES
    ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 'share-1', '_bob', nextval('acceptances'));
)sql");
    });
    PostgresCloudStore store(older.connectionString());
    const ZoneKey couple{containerID, "_alice", "CoupleSpace"}, gone{containerID, "_alice", "Gone"},
        early{containerID, "_alice", "Early"};
    const auto changes = [](CloudStoreTransaction& t, const ZoneKey& zone, bool includeTombstones) {
        std::vector<std::string> found;
        t.forEachChange(zone, 0, includeTombstones, [&](StoredRecord record) {
            found.push_back(record.recordName + "@" + std::to_string(record.sequence) +
                            (record.deleted ? " deleted under " + record.hierarchyName : ""));
        });
        return found;
    };
    store.read([&](CloudStoreTransaction& t) {
        EXPECT_EQ(t.zoneNames(containerID, "_alice"), (std::vector<std::string>{"CoupleSpace", "Early"}));
        EXPECT_EQ(t.zoneEpoch(couple), 1);
        EXPECT_EQ(t.zoneSequence(couple), 7);
        EXPECT_EQ(t.zoneEpoch(gone), std::nullopt);
        EXPECT_EQ(t.zoneSequence(gone), 4);
        EXPECT_EQ(changes(t, couple, true),
                  (std::vector<std::string>{"a@2", "b@5 deleted under a", "share-1@7"}));
        EXPECT_EQ(changes(t, early, false), std::vector<std::string>{"e@5"});
        const auto a = t.record(couple, "a");
        ASSERT_TRUE(a);
        EXPECT_EQ(std::string(a->archive.begin(), a->archive.end()), "archive of a");
        EXPECT_EQ(t.parentName(couple, "share-1"), "a");
        EXPECT_EQ(t.shareForToken("token-1"), (ShareLocation{couple, "share-1"}));
        const auto bobs = t.memberships("_bob", containerID);
        ASSERT_EQ(bobs.size(), 1u);
        EXPECT_EQ(bobs[0].zone, couple);
        EXPECT_EQ(bobs[0].shareRecordName, "share-1");
        EXPECT_EQ(t.zoneMembers(couple).size(), 1u);
        EXPECT_EQ(t.latestAcceptance(), 1);
    });
    // Counting goes on where it stood, in the zone without a counter too, past its records.
    store.write([&](CloudStoreTransaction& t) {
        EXPECT_EQ(t.nextZoneSequence(couple), 8);
        EXPECT_EQ(t.nextZoneSequence(gone), 5);
        EXPECT_EQ(t.nextZoneSequence(early), 6);
        t.putRecord(early, StoredRecord{"f", "Note", 6, false, "", Data{1}});
    });
    store.write([&](CloudStoreTransaction& t) { t.deleteZone(couple); });
    store.read([&](CloudStoreTransaction& t) {
        EXPECT_TRUE(changes(t, couple, true).empty());
        EXPECT_EQ(t.shareForToken("token-1"), std::nullopt);
        EXPECT_TRUE(t.memberships("_bob", containerID).empty());
        EXPECT_EQ(t.zoneSequence(couple), 8);
        EXPECT_EQ(changes(t, early, false), (std::vector<std::string>{"e@5", "f@6"}));
    });
}

TEST_F(PostgresCloudStoreTest, ACloudFromBeforeTheTextIndexAnswersItsQueriesAsBefore) {
    const auto mirror = [&](const std::string& name, const std::optional<std::string>& key) {
        return mirrorWithKey(name, zone, key);
    };
    saveOne(alice(openCloud()).privateCloudDatabase(), mirror("m0", "k0"));
    saveOne(alice(openCloud()).privateCloudDatabase(), mirror("m1", "k1"));
    {
        pqxx::connection connection(schema.connectionString());
        pqxx::work work(connection);
        work.exec0("DROP TABLE record_texts, indexed_texts");
        work.exec0("UPDATE cloud_schema SET version = 4"); // the version before the text index
        work.commit();
    }
    auto database = alice(openCloud()).privateCloudDatabase();
    const auto matches = [&](const QueryPredicate& predicate) {
        return queriedNames(database, Query{"EventMirror", predicate}, zone);
    };
    EXPECT_EQ(matches(QueryPredicate::equals("stableKey", "k1")), std::vector<std::string>{"m1"});
    saveOne(database, mirror("m2", "k1"));
    EXPECT_EQ(matches(QueryPredicate::in("stableKey", {"k0", "k1"})),
              (std::vector<std::string>{"m0", "m1", "m2"}));
}

// A cloud whose zone look-up did not yet bring the zone's indexed fields: a
// zone with an indexed field, whose index goes on following every write.
TEST_F(PostgresCloudStoreTest, ACloudFromBeforeTheZoneLookUpBroughtItsIndexedFieldsKeepsItsIndexInStep) {
    PostgresTestSchema older;
    fillOlderCloud(older, 5, [](pqxx::work& work) {
        work.exec0(R"sql(
INSERT INTO zone_sequences(owner, container, zone, last) VALUES ('_alice', 'iCloud.app.tandri.Tandri', 'CoupleSpace', 2);
INSERT INTO zones(owner, id, epoch) SELECT owner, id, 1 FROM zone_sequences;
INSERT INTO indexed_texts(owner, zone, type, key) SELECT owner, id, 'EventMirror', 'stableKey' FROM zone_sequences;
INSERT INTO record_texts(owner, zone, type, key, value, name)
SELECT owner, id, 'EventMirror', 'stableKey', 'k0', 'm0' FROM zone_sequences;
)sql");
        work.exec_params0(
            "INSERT INTO records(owner, zone, name, type, sequence, deleted, hierarchy, archive) "
            "SELECT owner, id, 'm0', 'EventMirror', 2, false, '', $1 FROM zone_sequences",
            bytes(stringFromData(archiveRecord(mirrorWithKey("m0", zone, "k0")))));
    });
    auto cloud =
        std::make_shared<CloudServer>(std::make_shared<PostgresCloudStore>(older.connectionString()));
    cloud->putUser(account("_alice"));
    auto database = alice(cloud).privateCloudDatabase();
    saveOne(database, mirrorWithKey("m1", zone, "k0"));
    EXPECT_EQ(queriedNames(database, Query{"EventMirror", QueryPredicate::equals("stableKey", "k0")}, zone),
              (std::vector<std::string>{"m0", "m1"}));
}

// A distributed PostgreSQL spreads tables by one column and can only keep a
// unique key, a foreign key or a co-located scan on one node if it leads with
// that column: for a couple's rows to sit together, that is the zone's owner.
TEST_F(PostgresCloudStoreTest, EveryKeyOfAZonesRowsLeadsWithTheZonesOwner) {
    pqxx::connection connection(schema.connectionString());
    pqxx::nontransaction look(connection);
    const auto notLedByOwner = look.exec(R"sql(
WITH zone_tables AS (
    SELECT oid, relname FROM pg_class
    WHERE relnamespace = current_schema()::regnamespace
      AND relname IN ('zone_sequences', 'zones', 'records', 'share_tokens', 'memberships', 'indexed_texts',
                      'record_texts')),
first_columns AS (
    SELECT t.relname || ' ' || i.relname AS key_name, x.indkey[0] AS first_column, t.oid AS of_table
    FROM pg_index x JOIN zone_tables t ON t.oid = x.indrelid JOIN pg_class i ON i.oid = x.indexrelid
    WHERE x.indisunique OR t.relname = 'records'
    UNION ALL
    SELECT t.relname || ' ' || k.conname, k.conkey[1], t.oid
    FROM pg_constraint k JOIN zone_tables t ON t.oid = k.conrelid WHERE k.contype = 'f')
SELECT f.key_name FROM first_columns f
JOIN pg_attribute a ON a.attrelid = f.of_table AND a.attnum = f.first_column
WHERE a.attname <> 'owner' ORDER BY 1
)sql");
    std::vector<std::string> keys;
    for (const auto& row : notLedByOwner)
        keys.push_back(row[0].as<std::string>());
    EXPECT_EQ(keys, std::vector<std::string>{});
    EXPECT_EQ(
        look.exec("SELECT 1 FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND relname IN "
                  "('zones_pkey', 'records_pkey', 'share_tokens_pkey', 'memberships_pkey')")
            .size(),
        4u);
}

TEST(PostgresCloudStoreRestartTest, AStoreAnswersServiceUnavailableWhileItsDatabaseIsDownAndCarriesOnAfter) {
    TemporaryDirectory directory;
    const auto folder = directory.path();
    auto cluster = std::make_unique<PostgresCluster>(folder, PostgresCluster::Durability::disposable);
    PostgresCloudStore store(cluster->connectionString());
    store.write([](CloudStoreTransaction& t) { t.putUser(account("_alice")); });
    auto& signal = store.pushSignal();
    const auto beforeStop = signal.mark();

    cluster.reset();
    // The listener lost its connection: every wait looks again.
    EXPECT_TRUE(
        signal.wait("bob-phone", beforeStop, std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    EXPECT_EQ(thrownCode([&] { store.read([](CloudStoreTransaction& t) { t.user("_alice"); }); }),
              CloudErrorCode::serviceUnavailable);

    cluster = std::make_unique<PostgresCluster>(folder, PostgresCluster::Durability::disposable);
    std::optional<UserAccount> alice;
    store.read([&](CloudStoreTransaction& t) { alice = t.user("_alice"); });
    EXPECT_TRUE(alice);
    // Listening again: a push from another server process reaches this one's wait. Until the
    // listener is back, a push is missed and the wake for everyone on its return ends the wait.
    bool heard = false;
    for (int push = 0; push < 20 && !heard; ++push) {
        const auto mark = signal.mark();
        PostgresCloudStore(cluster->connectionString()).write([](CloudStoreTransaction& t) {
            t.enqueuePush("bob-phone", containerID, "{}");
        });
        const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        heard = signal.wait("bob-phone", mark, hangGuard) && !signal.wait("nobody", mark, {});
    }
    EXPECT_TRUE(heard);
}
