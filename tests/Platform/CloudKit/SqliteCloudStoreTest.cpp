/*
 * Exercises the SQLite-backed cloud store on real files in a temporary directory, both directly
 * through transactions and beneath a CloudServer with Containers on top. Some tests alter a file
 * from outside with raw bytes or SQL and then look at the opening error, or at the data after an
 * upgrade. Others fork processes that share one file, with pipes or a PeerChannel fixing the order
 * of steps. Stores are closed before a file is altered or a child is forked, since a SQLite
 * connection must not be carried across a fork.
 */
#include "CloudTestSupport.h"
#include "Platform/Foundation/ForkedPeer.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace cloudtest;

namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed when this statement ends and the next
    // open sees the complete bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Uses SQLite directly, so it can put a file into states that the store itself would not write. It
// returns void because ASSERT_EQ needs that; a failed open leaves this helper, not the calling
// test.
void runSql(const std::filesystem::path& path, const char* sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
}

// Gives the refusal text, or an empty string when the file opens. Callers search the text for a
// phrase, so an unexpected success also fails their check. Exceptions of other types pass through
// and fail the test.
std::string openingError(const std::filesystem::path& path) {
    try {
        SqliteCloudStore store(path);
    } catch (const CloudFileError& error) {
        return error.what();
    }
    return {};
}

std::shared_ptr<CloudServer> openCloud(const std::filesystem::path& file) {
    return std::make_shared<CloudServer>(std::make_shared<SqliteCloudStore>(file));
}

// The parent reference puts the comment in the hierarchy of the root record. A CloudKit share
// covers a root and its descendants, so this link is what makes the comment visible to a
// participant in the shared database.
Record commentUnderRoot(const std::string& name, const ZoneID& zone, const std::string& body) {
    Record record = makeRecord("EventComment", name, zone);
    record.set("body", body);
    record.setParent(Reference{RecordID{"couple-space-root", zone}});
    return record;
}

// Name and creator must match on the same record, so a change stored under the wrong user counts
// as missing.
bool containsRecord(const ZoneChanges& changes, const std::string& name, const std::string& creator) {
    return std::any_of(changes.changedRecords.begin(), changes.changedRecords.end(),
                       [&](const Record& record) {
                           return record.recordID().recordName == name &&
                                  record.systemFields().creatorUserRecordName == creator;
                       });
}

} // namespace

class SqliteCloudStoreTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    // Must stay below directory, because members are initialised in order of declaration and this
    // path is built from it. The file does not exist until a test creates it.
    std::filesystem::path file = directory.path() / "cloud.sqlite";
};

TEST_F(SqliteCloudStoreTest, AFileThatIsNotACloudFileIsReportedAndLeftAsItWas) {
    const std::string garbage = "this is not a database, just bytes\n" + std::string(5000, 'x');
    writeBytes(file, garbage);
    const auto garbageError = openingError(file);
    EXPECT_NE(garbageError.find(file.string()), std::string::npos) << garbageError;
    // Comparing the whole content shows that the refusal came before anything was written to the
    // file.
    EXPECT_EQ(fileBytes(file), garbage);

    const auto foreign = directory.path() / "foreign.sqlite";
    // Unlike the garbage above, this is a valid SQLite database, so SQLite opens it without
    // complaint and the store has to notice for itself that the tables are not its own.
    runSql(foreign, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('keep me');");
    const auto before = fileBytes(foreign);
    EXPECT_NE(openingError(foreign).find("is not a cloud file"), std::string::npos);
    EXPECT_EQ(fileBytes(foreign), before);
}

TEST_F(SqliteCloudStoreTest, ADamagedOrNewerCloudFileIsRefusedNotReplaced) {
    {
        auto server = openCloud(file);
        server->putUser(account("_alice"));
        Container phone(server, containerID, DeviceSession{"_alice", "phone"});
        saveZone(phone.privateCloudDatabase(), ownZone("CoupleSpace"));
        std::vector<Record> records;
        for (int i = 0; i < 200; ++i) {
            Record record = makeRecord("Note", "n" + std::to_string(i), ownZone("CoupleSpace"));
            record.set("body", std::string(300, 'b'));
            records.push_back(record);
        }
        // 200 bodies of 300 bytes make 60,000 bytes of text, which pushes the file well past the
        // 16,384 bytes asserted below.
        phone.privateCloudDatabase().modifyRecords(records, {}, SavePolicy::changedKeys, false);
    }
    // The block above has ended, so the server and its store are gone before the file is read and
    // rewritten behind their back.
    auto damaged = fileBytes(file);
    ASSERT_GT(damaged.size(), 4 * 4096u);
    // Overwrites bytes 8192 to 12287. The SQLite header at the start of the file stays intact, so
    // the file still looks like a database and the damage has to be found further in.
    for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i)
        damaged[i] = static_cast<char>(0xA5);
    writeBytes(file, damaged);
    EXPECT_NE(openingError(file).find("damaged"), std::string::npos) << openingError(file);
    EXPECT_EQ(fileBytes(file), damaged);

    const auto newer = directory.path() / "newer.sqlite";
    { SqliteCloudStore store(newer); }
    // The file is otherwise a freshly made cloud file, so the version number alone must cause the
    // refusal.
    runSql(newer, "PRAGMA user_version = 99");
    EXPECT_NE(openingError(newer).find("another version"), std::string::npos);
}

// No zone is ever created in this store, so both writes refer to a parent that does not exist.
// They must surface as a CloudError with zoneNotFound; an exception of another type would escape
// the catch and fail the test.
TEST_F(SqliteCloudStoreTest, RowsThatHangOffAMissingZoneAreRefusedAsZoneNotFound) {
    SqliteCloudStore store(file);
    const ZoneKey missing{"iCloud.app", "_alice", "Gone"};
    const struct {
        const char* write;
        std::function<void(CloudStoreTransaction&)> work;
    } cases[] = {
        {"share token",
         [&](CloudStoreTransaction& t) {
             t.putShareToken("token", {missing, "share"});
         }},
        {"membership", [&](CloudStoreTransaction& t) { t.addMembership("_bob", missing, "share"); }},
    };
    for (const auto& c : cases) {
        try {
            store.write(c.work);
            ADD_FAILURE() << c.write << ": stored";
        } catch (const CloudError& error) {
            EXPECT_EQ(error.code(), CloudErrorCode::zoneNotFound) << c.write;
        }
    }
    // Reads back in a new transaction to show that the refused writes left no rows behind.
    store.read([&](CloudStoreTransaction& t) {
        EXPECT_FALSE(t.shareForToken("token"));
        EXPECT_TRUE(t.memberships("_bob", "iCloud.app").empty());
    });
}

TEST_F(SqliteCloudStoreTest, AFileWithTheCloudsIdentityButAnotherLayoutIsRefusedUntouched) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"other tables",
         [](const auto& path) {
             runSql(path, "PRAGMA application_id = 1413696580; PRAGMA user_version = 1; "
                          "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('keep me');");
         }},
        {"a column less",
         [](const auto& path) {
             { SqliteCloudStore store(path); }
             // Starts from a real cloud file and removes one column, so a check of table names
             // alone would not notice the difference.
             runSql(path, "ALTER TABLE pushes DROP COLUMN payload");
         }},
    };
    for (const auto& c : cases) {
        const auto path = directory.path() / (std::string(c.name) + ".sqlite");
        c.make(path);
        const auto before = fileBytes(path);
        EXPECT_NE(openingError(path).find("is not a cloud file"), std::string::npos) << c.name;
        EXPECT_TRUE(fileBytes(path) == before) << c.name << ": the file was changed";
    }
}

// SQLite treats a file of zero bytes as a new, empty database. The store therefore has to tell an
// existing empty file from an absent one, or lost data would turn silently into a fresh cloud. The
// size check at the end shows that no new schema was written.
TEST_F(SqliteCloudStoreTest, ACloudFileCutToNothingIsDamagedNotANewCloud) {
    {
        auto server = openCloud(file);
        server->putUser(account("_alice"));
    }
    std::filesystem::resize_file(file, 0);
    EXPECT_NE(openingError(file).find("damaged"), std::string::npos) << openingError(file);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST_F(SqliteCloudStoreTest, ANewCloudFileIsMadeWithTheFoldersItNeeds) {
    const auto path = directory.path() / "share" / "tandri" / "cloud.sqlite";
    // The returned server is a temporary that dies with this statement, so the next line reads the
    // user through a newly opened store.
    openCloud(path)->putUser(account("_alice"));
    EXPECT_TRUE(openCloud(path)->user("_alice"));
}

// Each round races four processes to create the same absent file, and repeats this 40 times
// because a single round may not hit an unlucky interleaving. One pipe releases the children
// together, the other carries their error texts back.
TEST_F(SqliteCloudStoreTest, ProcessesCreatingOneNewFileAtOnceAllOpenIt) {
    constexpr int rounds = 40;
    constexpr int processes = 4;
    int failedRounds = 0;
    std::string firstFailure;
    for (int round = 0; round < rounds; ++round) {
        const auto path = directory.path() / ("round-" + std::to_string(round) + ".sqlite");
        int start[2], failures[2];
        ASSERT_EQ(pipe(start), 0);
        ASSERT_EQ(pipe(failures), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < processes; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // A pipe reports end of file once no process holds its write end. A child that
                // kept its own copy open would wait on itself forever.
                close(start[1]);
                close(failures[0]);
                char go = 0;
                (void)!read(start[0], &go, 1); // returns when the test closes the pipe: all start together
                try {
                    SqliteCloudStore store(path);
                    store.write(
                        [&](CloudStoreTransaction& t) { t.putUser(account("_p" + std::to_string(i))); });
                    // Leaves without unwinding, so the child runs neither the rest of the test nor
                    // the cleanup of objects copied from the parent, such as the temporary
                    // directory. The store's destructor is skipped as well.
                    _exit(0);
                } catch (const std::exception& error) {
                    // The cap keeps a line at 201 bytes at most. That is below the size POSIX
                    // guarantees to be written to a pipe in one piece, so lines from several
                    // children do not mix.
                    const std::string line = std::string(error.what()).substr(0, 200) + "\n";
                    (void)!write(failures[1], line.data(), line.size());
                }
                _exit(1);
            }
            children.push_back(child);
        }
        close(start[0]);
        // The parent has to give up its write end too, otherwise the read below would block when
        // no child had reported an error.
        close(failures[1]);
        // Releases the children. It comes after the fork loop, so none of them can start before
        // the last one exists.
        close(start[1]);
        bool failed = false;
        // The wait stands on the left of the "or", so it runs for the remaining children even
        // after one has failed.
        for (const pid_t child : children)
            failed = exitStatusOf(child) != 0 || failed;
        char buffer[512];
        const auto size = read(failures[0], buffer, sizeof buffer);
        close(failures[0]);
        if (failed) {
            ++failedRounds;
            if (firstFailure.empty() && size > 0)
                firstFailure.assign(buffer, static_cast<std::size_t>(size));
            continue;
        }
        // Four users must be present: a process that opened the file but lost its write to
        // another's creation would show up here as a lower count.
        SqliteCloudStore store(path);
        store.read([&](CloudStoreTransaction& t) { EXPECT_EQ(t.users().size(), std::size_t{processes}); });
    }
    EXPECT_EQ(failedRounds, 0) << firstFailure;
    // Looks for leftover names containing ".new-", including those from rounds where several
    // processes competed to create the file.
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
            << "a draft was left behind: " << entry.path();
}

// The child plays Bob and the parent Alice, with messages as the only ordering between them. Alice
// shares, Bob accepts and writes, Alice sees his change and writes, and Bob sees hers. Then both
// save the same record from the same version, and exactly one may win.
TEST_F(SqliteCloudStoreTest, TwoProcessesOfTwoUsersPairAndSyncThroughOneFile) {
    const ZoneID aliceZone{"CoupleSpace", "_alice"};
    PeerChannel channel;
    // The fork comes before the parent opens the cloud, so each process has a connection of its
    // own. Bob opens his after "ready", when the users and the share are already stored.
    const pid_t bobProcess = forkPeer(channel, [&](PeerChannel& parent) {
        if (parent.receive() != "ready")
            return false;
        auto cloud = openCloud(file);
        Container bob(cloud, containerID, DeviceSession{"_bob", "bob-phone"});
        const auto metadata = bob.fetchShareMetadata(parent.receive());
        if (!metadata || bob.acceptShares({*metadata}).overallError)
            return false;
        auto shared = bob.sharedCloudDatabase();
        // Taken before Bob writes anything. Its change token is the baseline for the later fetch,
        // which must then bring Alice's new comment.
        const auto first = shared.fetchZoneChanges(aliceZone, std::nullopt);
        if (shared
                .modifyRecords({commentUnderRoot("from-bob", aliceZone, "hello")}, {},
                               SavePolicy::changedKeys, false)
                .overallError)
            return false;
        parent.send("written");
        if (parent.receive() != "written")
            return false;
        const auto delta = shared.fetchZoneChanges(aliceZone, first.changeToken);
        parent.send(containsRecord(delta, "from-alice", "_alice") ? "seen" : "not seen");

        // Both sides now save one record under if-unchanged, from the same version.
        const RecordID contested{"contested", aliceZone};
        if (parent.receive() != "fetch")
            return false;
        Record copy = valueOf(shared.fetchRecords({contested}).records.find(contested));
        copy.set("body", "bob's edit");
        parent.send("fetched");
        if (parent.receive() != "go")
            return false;
        const auto result = shared.modifyRecords({copy}, {}, SavePolicy::ifServerRecordUnchanged, false);
        parent.send(codeText(result.saveResults.find(contested)));
        return true;
    });

    auto cloud = openCloud(file);
    cloud->putUser(account("_alice"));
    cloud->putUser(account("_bob"));
    Container alice(cloud, containerID, DeviceSession{"_alice", "alice-phone"});
    auto own = alice.privateCloudDatabase();
    const ZoneID zone = ownZone("CoupleSpace");
    saveZone(own, zone);
    Record root = makeRecord("CoupleSpace", "couple-space-root", zone);
    Record share = Record::makeShare(root);
    // Bob is not added as a participant; he joins through the URL, so it is the public permission
    // that lets him write.
    share.share().setPublicPermission(ShareParticipantPermission::readWrite);
    // CloudKit expects a new share and its root record to be saved in the same request, hence one
    // call for them and the contested comment.
    const auto shared = own.modifyRecords({root, share, commentUnderRoot("contested", zone, "original")}, {},
                                          SavePolicy::changedKeys, true);
    ASSERT_FALSE(shared.overallError);
    // Fetched after the setup and before Bob is released, so "from-bob" can reach the delta below
    // only as a later change.
    const auto before = own.fetchZoneChanges(zone, std::nullopt);
    channel.send("ready");
    // The URL is read from the share returned by the save, not from the local object that was
    // sent.
    channel.send(*saved(shared, share.recordID()).share().url());

    ASSERT_EQ(channel.receive(), "written");
    const auto delta = own.fetchZoneChanges(zone, before.changeToken);
    EXPECT_TRUE(containsRecord(delta, "from-bob", "_bob"));
    saveOne(own, commentUnderRoot("from-alice", zone, "hi"));
    channel.send("written");
    EXPECT_EQ(channel.receive(), "seen");

    const RecordID contested{"contested", zone};
    // Alice fetches before she sends "fetch", and Bob has his copy before she sends "go", so no
    // save can fall between the two reads. Without that wait, one side could read the other's
    // finished edit and both saves would succeed.
    Record copy = valueOf(own.fetchRecords({contested}).records.find(contested));
    copy.set("body", "alice's edit");
    channel.send("fetch");
    ASSERT_EQ(channel.receive(), "fetched");
    channel.send("go");
    const auto mine = codeText(own.modifyRecords({copy}, {}, SavePolicy::ifServerRecordUnchanged, false)
                                   .saveResults.find(contested));
    const auto theirs = channel.receive();
    std::vector<std::string> outcomes{mine, theirs};
    // Either side may win, so the two results are sorted before the comparison; "14" comes before
    // "saved" because digits sort ahead of letters.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"14", "saved"}));
    EXPECT_EQ(exitStatusOf(bobProcess), 0);
}

// The child saves batches of 50 records without end and reports a batch number only after its save
// has returned. The parent kills it at an arbitrary point, then requires that the reported batches
// are complete and that no batch is stored in part.
TEST_F(SqliteCloudStoreTest, KillingAProcessMidOperationLosesNoCommittedRecord) {
    const ZoneID zone = ownZone("CoupleSpace");
    {
        auto cloud = openCloud(file);
        cloud->putUser(account("_alice"));
        Container phone(cloud, containerID, DeviceSession{"_alice", "phone"});
        saveZone(phone.privateCloudDatabase(), zone);
    }
    PeerChannel channel;
    const pid_t writer = forkPeer(channel, [&](PeerChannel& parent) {
        auto cloud = openCloud(file);
        Container mac(cloud, containerID, DeviceSession{"_alice", "mac"});
        for (int batch = 0;; ++batch) {
            std::vector<Record> records;
            for (int i = 0; i < 50; ++i) {
                Record record = makeRecord("Note", std::to_string(batch) + "-" + std::to_string(i), zone);
                record.set("body", std::string(200, 'w'));
                records.push_back(record);
            }
            if (mac.privateCloudDatabase()
                    .modifyRecords(records, {}, SavePolicy::changedKeys, true)
                    .overallError)
                return false;
            parent.send(std::to_string(batch));
        }
    });
    // Batch numbers arrive in order from 0, so the loop stops at 10. The names of batches 0 to 10,
    // 550 records, are then checked; later batches may or may not have been stored.
    int acknowledged = -1;
    while (acknowledged < 10)
        acknowledged = std::stoi(channel.receive());
    kill(writer, SIGKILL);
    // Here -1 stands for a child ended by a signal. A writer that had stopped earlier on a failed
    // save would have exited normally and given another value.
    EXPECT_EQ(exitStatusOf(writer), -1);

    auto cloud = openCloud(file);
    Container phone(cloud, containerID, DeviceSession{"_alice", "phone"});
    const auto changes = phone.privateCloudDatabase().fetchZoneChanges(zone, std::nullopt);
    std::set<std::string> present;
    for (const auto& record : changes.changedRecords)
        present.insert(record.recordID().recordName);
    // Holds for unread batches as well: a kill during batch 13 may leave 650 or 700 records, but
    // not 670.
    EXPECT_EQ(present.size() % 50, 0u);
    for (int batch = 0; batch <= acknowledged; ++batch)
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(present.contains(std::to_string(batch) + "-" + std::to_string(i)));
    // The file must still accept a write after the kill, so the dead process may not leave it
    // locked.
    saveOne(phone.privateCloudDatabase(), makeRecord("Note", "after", zone));
}

TEST_F(SqliteCloudStoreTest, ACloudFileOfTheFirstVersionGainsTheDeviceCredentialsAndKeepsItsRecords) {
    {
        auto server = openCloud(file);
        server->putUser(account("_alice"));
        Container phone(server, containerID, DeviceSession{"_alice", "phone"});
        saveZone(phone.privateCloudDatabase(), ownZone("CoupleSpace"));
        saveOne(phone.privateCloudDatabase(), makeRecord("Note", "kept", ownZone("CoupleSpace")));
    }
    // Takes the file back to the first version. The number is lowered together with the tables,
    // because a file that claims a version but lacks part of its layout is refused.
    runSql(file, "DROP TABLE enrolment_codes; DROP TABLE device_tokens; DROP TABLE indexed_texts; "
                 "DROP TABLE record_texts; PRAGMA user_version = 1;");

    // Opening is what upgrades the file; no separate migration call is made.
    auto server = openCloud(file);
    Container phone(server, containerID, DeviceSession{"_alice", "phone"});
    EXPECT_EQ(names(phone.privateCloudDatabase()
                        .fetchZoneChanges(ownZone("CoupleSpace"), std::nullopt)
                        .changedRecords),
              std::vector<std::string>{"kept"});
    // A second store on the same file, opened while the server is still alive. Storing a device
    // token works only if the upgrade has created its table again.
    SqliteCloudStore store(file);
    store.write([](CloudStoreTransaction& transaction) {
        transaction.putDeviceToken("token", DeviceCredential{"_alice", "phone"});
    });
    store.read([](CloudStoreTransaction& transaction) { EXPECT_TRUE(transaction.deviceForToken("token")); });
}

TEST_F(SqliteCloudStoreTest, ACloudFileFromBeforeTheTextIndexAnswersItsQueriesAsBefore) {
    const ZoneID zone = ownZone("CoupleSpace");
    const auto mirror = [&](const std::string& name, const std::optional<std::string>& key) {
        return mirrorWithKey(name, zone, key);
    };
    {
        auto server = openCloud(file);
        server->putUser(account("_alice"));
        Container phone(server, containerID, DeviceSession{"_alice", "phone"});
        saveZone(phone.privateCloudDatabase(), zone);
        for (const auto& record : {mirror("m0", "k0"), mirror("m1", "k1"), mirror("m2", std::nullopt)})
            saveOne(phone.privateCloudDatabase(), record);
    }
    // Removes just the two text tables and sets version 2, so the upgrade has to cope with records
    // that were saved before any index existed.
    runSql(file, "DROP TABLE record_texts; DROP TABLE indexed_texts; PRAGMA user_version = 2;");

    auto server = openCloud(file);
    auto database = Container(server, containerID, DeviceSession{"_alice", "phone"}).privateCloudDatabase();
    const auto matches = [&](const QueryPredicate& predicate) {
        return queriedNames(database, Query{"EventMirror", predicate}, zone);
    };
    EXPECT_EQ(matches(QueryPredicate::equals("stableKey", "k1")), std::vector<std::string>{"m1"});
    // Saved after the upgrade with the same key as m1, so the next answers must combine an old
    // record with a new one.
    saveOne(database, mirror("m3", "k1"));
    EXPECT_EQ(matches(QueryPredicate::equals("stableKey", "k1")), (std::vector<std::string>{"m1", "m3"}));
    // k0 matches m0, and k1 matches m1 and m3. m2 has no key and appears in none of the results.
    EXPECT_EQ(matches(QueryPredicate::in("stableKey", {"k0", "k1"})),
              (std::vector<std::string>{"m0", "m1", "m3"}));
    // Correct answers alone would not show whether the index is in use, so the store is asked
    // directly whether it covers this field of this record type in the zone.
    SqliteCloudStore(file).read([&](CloudStoreTransaction& transaction) {
        EXPECT_TRUE(transaction.indexesText(ZoneKey{containerID, "_alice", "CoupleSpace"}, "EventMirror",
                                            "stableKey"));
    });
}
