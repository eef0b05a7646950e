/*
 * Holds each store backend to the same transactional behaviour, below the server and its sessions.
 * A test changes one store inside write callbacks and checks the result both within a transaction
 * and in later ones. Sequence numbers tie the steps together: a transaction draws them from a
 * zone's counter and stamps them on records, and later checks compare them with values kept in
 * local variables. The last test numbers its rows itself and follows the text index through saves,
 * deletions, a rollback and a zone made again.
 */
#include "CloudTestSupport.h"
#include "Platform/CloudKit/RecordArchiving.h"

#include <algorithm>

using namespace cloudtest;

template <class Backend> class StoreContract : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    Backend backend;
    // Declaration order matters here: the initialiser uses the backend and the directory, so both
    // must stand above it. Destruction runs the other way round, and the fixture lets go of the
    // store before the directory object goes.
    std::shared_ptr<CloudStore> store = backend.openStore(directory.path());
    ZoneKey zone{containerID, "_alice", "CoupleSpace"};
    ZoneKey doomed{containerID, "_alice", "Doomed"};
};
TYPED_TEST_SUITE(StoreContract, CloudBackends, BackendNames);

TYPED_TEST(StoreContract, AWriteThatFailsHalfwayChangesNothing) {
    const auto row = [](const std::string& name, std::int64_t sequence) {
        return StoredRecord{name, "Note", sequence, false, "", Data{1, 2, 3}};
    };
    const ZoneKey fresh{containerID, "_alice", "Fresh"};
    std::int64_t kept = 0;
    std::int64_t counted = 0;
    this->store->write([&](CloudStoreTransaction& store) {
        store.createZone(this->zone, store.nextZoneSequence(this->zone));
        store.createZone(this->doomed, store.nextZoneSequence(this->doomed));
        kept = store.nextZoneSequence(this->zone);
        store.putRecord(this->zone, row("kept", kept));
        store.putRecord(this->doomed, row("doomed", store.nextZoneSequence(this->doomed)));
        counted = store.zoneSequence(this->zone);
    });
    // The callback overwrites a record, adds one, makes and drops a zone, adds a user and queues a
    // push before it throws. The exception has to come out of write with its type intact, and the
    // whole set has to be undone, including the two sequence numbers drawn from the zone: a
    // counter left advanced would stand at counted plus two.
    EXPECT_THROW(this->store->write([&](CloudStoreTransaction& store) {
        store.putRecord(this->zone, row("kept", store.nextZoneSequence(this->zone)));
        store.putRecord(this->zone, row("new", store.nextZoneSequence(this->zone)));
        store.createZone(fresh, store.nextZoneSequence(fresh));
        store.deleteZone(this->doomed);
        UserAccount account;
        account.userRecordName = "_mallory";
        store.putUser(account);
        store.enqueuePush("device", containerID, "{}");
        throw std::runtime_error("halfway");
    }),
                 std::runtime_error);

    this->store->read([&](CloudStoreTransaction& store) {
        EXPECT_EQ(store.zoneSequence(this->zone), counted);
        EXPECT_EQ(store.zoneNames(containerID, "_alice"),
                  (std::vector<std::string>{"CoupleSpace", "Doomed"}));
        // Both versions of this record have the same bytes, so only the sequence number tells the
        // first from the overwrite.
        EXPECT_EQ(store.record(this->zone, "kept")->sequence, kept);
        EXPECT_FALSE(store.record(this->zone, "new"));
        EXPECT_TRUE(store.record(this->doomed, "doomed"));
        EXPECT_FALSE(store.user("_mallory"));
        std::vector<std::string> changed;
        store.forEachChange(this->zone, 0, true,
                            [&](const StoredRecord& record) { changed.push_back(record.recordName); });
        EXPECT_EQ(changed, std::vector<std::string>{"kept"});
    });
    this->store->write(
        [&](CloudStoreTransaction& store) { EXPECT_TRUE(store.takePushes("device", containerID).empty()); });
}

// Two keys are in play: a code or token is looked up by the string it was stored under, while
// removal goes by the owner, a user for codes and a device for tokens.
TYPED_TEST(StoreContract, CredentialsAreFoundByTheirHashesTakenOnceAndRemovedByOwner) {
    const Date expires{760086400};
    this->store->write([&](CloudStoreTransaction& store) {
        store.putEnrolmentCode("code-a", EnrolmentCode{"_alice", expires});
        store.putEnrolmentCode("code-b", EnrolmentCode{"_alice", expires});
        store.putEnrolmentCode("code-c", EnrolmentCode{"_bob", expires});
        store.putDeviceToken("token-phone", DeviceCredential{"_alice", "phone"});
        store.putDeviceToken("token-mac", DeviceCredential{"_alice", "mac"});
    });
    this->store->write([&](CloudStoreTransaction& store) {
        const auto taken = store.takeEnrolmentCode("code-a");
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->userRecordName, "_alice");
        EXPECT_EQ(taken->expires, expires);
        EXPECT_FALSE(store.takeEnrolmentCode("code-a")) << "a code is taken once";
        // Only code-b is left for this to remove, code-a having been taken above. On the next line
        // "mac" is the device's identifier, not its token, and reaches token-mac through the
        // stored credential.
        store.removeEnrolmentCodes("_alice");
        store.removeDeviceTokens("mac");
    });
    this->store->read([&](CloudStoreTransaction& store) {
        EXPECT_EQ(store.deviceForToken("token-phone"), (DeviceCredential{"_alice", "phone"}));
        EXPECT_FALSE(store.deviceForToken("token-mac"));
        EXPECT_FALSE(store.deviceForToken("phone")) << "a device's identifier is no token";
    });
    this->store->write([&](CloudStoreTransaction& store) {
        EXPECT_FALSE(store.takeEnrolmentCode("code-b"));
        EXPECT_TRUE(store.takeEnrolmentCode("code-c")) << "only alice's codes went";
    });
}

// A call's records are read together and may be written out only at the
// commit: whatever the backend holds back, the same transaction reads it, and
// the next one counts on from it.
TYPED_TEST(StoreContract, RecordsLookedUpTogetherAnswerInOrderAndSeeTheWritesBeforeThem) {
    const auto row = [](const std::string& name, std::int64_t sequence, std::uint8_t content) {
        return StoredRecord{name, "Note", sequence, false, "parent", Data{content, 0, 255}};
    };
    const auto names = [](const std::vector<std::optional<StoredRecord>>& found) {
        std::vector<std::string> seen;
        for (const auto& record : found)
            seen.push_back(!record ? "-" : record->recordName + (record->deleted ? " deleted" : ""));
        return seen;
    };
    // Mixes the cases one lookup has to keep apart: the order differs from the order of writing,
    // "missing" exists only in the other zone, b is written twice and c is a tombstone. Each asked
    // position must get its own answer, with nothing in the place of an absent record.
    const std::vector<std::string> asked{"b", "missing", "", "a", "c"};
    std::int64_t last = 0;
    this->store->write([&](CloudStoreTransaction& store) {
        store.createZone(this->zone, store.nextZoneSequence(this->zone));
        store.createZone(this->doomed, store.nextZoneSequence(this->doomed));
        store.putRecord(this->zone, row("a", store.nextZoneSequence(this->zone), 1));
        store.putRecord(this->zone, row("b", store.nextZoneSequence(this->zone), 1));
        store.putRecord(this->zone, row("", store.nextZoneSequence(this->zone), 1));
        store.putRecord(this->doomed, row("missing", store.nextZoneSequence(this->doomed), 1));
        store.putRecord(this->zone, row("b", store.nextZoneSequence(this->zone), 2));
        store.putRecord(this->zone,
                        StoredRecord{"c", "Note", store.nextZoneSequence(this->zone), true, "a", {}});
        // Draws a number that no record carries. The counter must therefore be stored on its own:
        // the highest sequence among the records would fall one short.
        last = store.nextZoneSequence(this->zone);
        EXPECT_EQ(store.zoneSequence(this->zone), last);
        const auto found = store.records(this->zone, asked);
        EXPECT_EQ(names(found), (std::vector<std::string>{"b", "-", "", "a", "c deleted"}));
        EXPECT_EQ(found[0]->archive, (Data{2, 0, 255})) << "the later of two writes of one record";
        // After the second write of b come two draws, one for c and one for last, so b stands at
        // last - 2. Had the first write won, it would be last - 4.
        EXPECT_EQ(found[0]->sequence, last - 2);
    });
    this->store->read([&](CloudStoreTransaction& store) {
        EXPECT_EQ(store.zoneSequence(this->zone), last);
        const auto found = store.records(this->zone, asked);
        EXPECT_EQ(names(found), (std::vector<std::string>{"b", "-", "", "a", "c deleted"}));
        EXPECT_EQ(found[0]->archive, (Data{2, 0, 255}));
        EXPECT_EQ(found[0]->hierarchyName, "parent");
        EXPECT_EQ(found[4]->hierarchyName, "a");
        EXPECT_TRUE(store.records(this->zone, {}).empty());
        std::vector<std::int64_t> sequences;
        store.forEachChange(this->zone, 0, true,
                            [&](const StoredRecord& record) { sequences.push_back(record.sequence); });
        EXPECT_TRUE(std::is_sorted(sequences.begin(), sequences.end()));
        EXPECT_EQ(sequences.size(), 4u);
    });
    this->store->write(
        [&](CloudStoreTransaction& store) { EXPECT_EQ(store.nextZoneSequence(this->zone), last + 1); });
}

// A text index answers what a scan of the zone would: the live records of the
// type holding one of the values, by name, whatever was written, deleted or
// undone since, and before the field was indexed too.
TYPED_TEST(StoreContract, AnIndexedTextFollowsEveryWriteOfItsRecords) {
    std::int64_t sequence = 0;
    const auto row = [&](const std::string& name, const std::optional<std::string>& key,
                         const std::string& type = "EventMirror") {
        Record record(type, RecordID{name, ZoneID{"CoupleSpace", "_alice"}});
        if (key)
            record.set("stableKey", *key);
        record.set("title", "k1");
        return StoredRecord{name, type, ++sequence, false, "", archiveRecord(record)};
    };
    const auto numeric = [&](const std::string& name) {
        Record record("EventMirror", RecordID{name, ZoneID{"CoupleSpace", "_alice"}});
        record.set("stableKey", 1.0);
        return StoredRecord{name, "EventMirror", ++sequence, false, "", archiveRecord(record)};
    };
    const auto tombstone = [&](const std::string& name) {
        return StoredRecord{name, "EventMirror", ++sequence, true, "", {}};
    };
    const auto namesOf = [&](const ZoneKey& zone, const std::vector<std::string>& values,
                             const std::string& after = "", std::size_t limit = 10) {
        std::vector<std::string> names;
        this->store->read([&](CloudStoreTransaction& store) {
            names = store.namesWithText(zone, "EventMirror", "stableKey", values, after, limit);
        });
        return names;
    };
    this->store->write([&](CloudStoreTransaction& store) {
        store.createZone(this->zone, 1);
        store.createZone(this->doomed, 1);
        // Before the field is indexed, the live texts are a with k1, b with k2 and c with k1. d
        // lacks the field, e holds a number, f is of another type and g is replaced by a tombstone
        // just below.
        for (const auto& written : {row("a", "k1"), row("b", "k2"), row("c", "k1"), row("d", std::nullopt),
                                    numeric("e"), row("f", "k1", "EventComment"), row("g", "k1")})
            store.putRecord(this->zone, written);
        store.putRecord(this->zone, tombstone("g"));
        store.putRecord(this->doomed, row("a", "k1"));
    });
    this->store->write([&](CloudStoreTransaction& store) {
        // Indexing comes after the records, so it has to take in rows already stored. Asking twice
        // must do no harm, and asking for a zone that was not created must neither throw nor leave
        // an index behind, as the final checks show.
        store.indexText(this->zone, "EventMirror", "stableKey");
        store.indexText(this->zone, "EventMirror", "stableKey");
        store.indexText(this->doomed, "EventMirror", "stableKey");
        store.indexText(ZoneKey{containerID, "_alice", "Unmade"}, "EventMirror", "stableKey");
    });
    // Leaves a and b with k1 and h with k2; c is deleted and i ends without the field. Dropping
    // the second zone must take its index along, although the zone is made again in the same
    // transaction.
    this->store->write([&](CloudStoreTransaction& store) {
        store.putRecord(this->zone, row("b", "k1")); // saved again with another value
        store.putRecord(this->zone, tombstone("c"));
        store.putRecord(this->zone, row("h", "k2"));
        store.putRecord(this->zone, row("i", "k3"));
        store.putRecord(this->zone, row("i", std::nullopt)); // the later of two writes in one transaction
        store.deleteZone(this->doomed);
        store.createZone(this->doomed, 2);
        store.putRecord(this->doomed, row("z", "k1"));
    });
    // If any of this leaked through the rollback, the cases below would find a under k3, lose h
    // from k2 or gain j under k1.
    EXPECT_THROW(this->store->write([&](CloudStoreTransaction& store) {
        store.putRecord(this->zone, row("a", "k3"));
        store.putRecord(this->zone, tombstone("h"));
        store.putRecord(this->zone, row("j", "k1"));
        throw std::runtime_error("halfway");
    }),
                 std::runtime_error);

    // The after name is exclusive and the limit counts names: k1 and k2 together match a, b and h,
    // so a limit of 2 gives a and b, and starting after a gives b and h. A value listed twice must
    // not repeat a name, and the order is by name, not by value.
    const struct {
        std::vector<std::string> values;
        std::string after;
        std::size_t limit;
        std::vector<std::string> expected;
    } cases[] = {
        {{"k1"}, "", 10, {"a", "b"}},
        {{"k2"}, "", 10, {"h"}},
        {{"k2", "k1", "k1"}, "", 10, {"a", "b", "h"}},
        {{"k1", "k2"}, "", 2, {"a", "b"}},
        {{"k1", "k2"}, "a", 2, {"b", "h"}},
        {{"k3"}, "", 10, {}},
        {{}, "", 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(this->zone, c.values, c.after, c.limit), c.expected)
            << testing::PrintToString(c.values) << " after " << c.after;
    this->store->read([&](CloudStoreTransaction& store) {
        EXPECT_TRUE(store.indexesText(this->zone, "EventMirror", "stableKey"));
        EXPECT_FALSE(store.indexesText(this->zone, "EventMirror", "title"));
        EXPECT_FALSE(store.indexesText(this->zone, "EventComment", "stableKey"));
        EXPECT_FALSE(store.indexesText(this->doomed, "EventMirror", "stableKey")) << "a zone made again";
        // z does hold k1, but the zone made again has no index, and the lookup does not fall back
        // to a scan. A caller has to ask indexesText to tell no match from no index.
        EXPECT_TRUE(store.namesWithText(this->doomed, "EventMirror", "stableKey", {"k1"}, "", 10).empty());
        EXPECT_FALSE(store.indexesText(ZoneKey{containerID, "_alice", "Unmade"}, "EventMirror", "stableKey"));
    });
}
