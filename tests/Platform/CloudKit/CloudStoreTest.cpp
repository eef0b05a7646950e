#include "CloudTestSupport.h"

#include <algorithm>

using namespace cloudtest;

template <class Backend> class StoreContract : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    Backend backend;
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
        last = store.nextZoneSequence(this->zone);
        EXPECT_EQ(store.zoneSequence(this->zone), last);
        const auto found = store.records(this->zone, asked);
        EXPECT_EQ(names(found), (std::vector<std::string>{"b", "-", "", "a", "c deleted"}));
        EXPECT_EQ(found[0]->archive, (Data{2, 0, 255})) << "the later of two writes of one record";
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
