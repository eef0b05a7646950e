#include "CloudTestSupport.h"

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
