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
    this->store->write([&](CloudStoreTransaction& store) {
        store.createZone(this->zone, store.nextSequence());
        store.createZone(this->doomed, store.nextSequence());
        store.putRecord(this->zone, row("kept", store.nextSequence()));
        store.putRecord(this->doomed, row("doomed", store.nextSequence()));
    });
    EXPECT_THROW(this->store->write([&](CloudStoreTransaction& store) {
        store.putRecord(this->zone, row("kept", store.nextSequence()));
        store.putRecord(this->zone, row("new", store.nextSequence()));
        store.createZone(ZoneKey{containerID, "_alice", "Fresh"}, store.nextSequence());
        store.deleteZone(this->doomed);
        UserAccount account;
        account.userRecordName = "_mallory";
        store.putUser(account);
        store.enqueuePush("device", containerID, "{}");
        throw std::runtime_error("halfway");
    }),
                 std::runtime_error);

    this->store->read([&](CloudStoreTransaction& store) {
        EXPECT_EQ(store.currentSequence(), 4);
        EXPECT_EQ(store.zoneNames(containerID, "_alice"),
                  (std::vector<std::string>{"CoupleSpace", "Doomed"}));
        EXPECT_EQ(store.record(this->zone, "kept")->sequence, 3);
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
