/*
 * Runs the service's event mirror calls against a simulated cloud and checks them from two sides:
 * the records that can be read back, and the exact log lines, which show how many requests or
 * records a call came to. Tests that save into the user's own zone first make the share root, and
 * the missing-zone test leaves that step out on purpose. Later tests cover stable-key queries
 * spread over many pages, reads from partners' shared zones, and the predicate that tells a
 * vanished zone from other errors.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SampleMirrors.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using Mirrors = std::vector<std::shared_ptr<EventMirror>>;

// Pads the index to three digits, so up to 999 the text order of the keys equals their numeric
// order. The stable-key test depends on this when it expects m000 first and m249 last.
Mirrors numberedMirrors(int count) {
    Mirrors mirrors;
    for (int index = 0; index < count; ++index) {
        char key[16];
        std::snprintf(key, sizeof key, "m%03d", index);
        mirrors.push_back(mirror(key));
    }
    return mirrors;
}

class EventMirrorStorageTest : public CloudServiceFixture {
protected:
    // Has to run before a test saves mirrors, since their records name the share root as parent.
    void ensureRoot() { service->ensureShareRoot("_alice"); }
    // Uses the lookup that gives an empty optional for an absent record, so a missing name can be
    // asserted as simply as a present one.
    bool stored(const std::string& name) {
        return service->fetchRecordForUpsertIfPresent(ownRecordID(name)).has_value();
    }
};

TEST_F(EventMirrorStorageTest, SavesInBatchesOf200AndStopsAtTheFailedBatch) {
    ensureRoot();
    auto mirrors = numberedMirrors(450);
    // With 200 per batch, index 300 falls in the second one (200 to 399), which leaves 400 to 449
    // for a third.
    mirrors[300]->notes = std::string(2 * 1024 * 1024, 'x'); // refused as oversize: batch two fails
    const auto error = thrownBy<CloudError>([&] { service->saveMirrorsForSync(mirrors); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::invalidArguments);
    // 200 saves from the first batch plus 199 from the second: one refused record does not undo
    // its neighbours, but it does stop the batches after it.
    EXPECT_EQ(logLinesStartingWith("modifyRecords perRecordSave succeeded record=m").size(), 399u)
        << "the third batch is never sent";
    EXPECT_EQ(logLinesStartingWith("modifyRecords perRecordSave failed record=m300").size(), 1u);
    EXPECT_TRUE(stored("m000"));
    EXPECT_TRUE(stored("m199"));
    EXPECT_FALSE(stored("m300"));
    EXPECT_FALSE(stored("m400"));
    // The success line stands for the whole call, so it is missing even though 399 records were
    // stored.
    EXPECT_TRUE(logLinesStartingWith("saveMirrorsForSync succeeded").empty());
    EXPECT_EQ(mirrors[449]->cloudKitRecordName, "m449") << "names are given before anything is sent";
}

TEST_F(EventMirrorStorageTest, ARepeatedRecordNameIsSentOnceWithTheLastMirrorsFields) {
    ensureRoot();
    // Two separate mirror objects share the key "a", so three mirrors come down to two records.
    const Mirrors mirrors{mirror("a", "First"), mirror("b"), mirror("a", "Second")};
    service->saveMirrorsForSync(mirrors);
    EXPECT_EQ(service->fetchRecord(ownRecordID("a")).text("title"), "Second");
    // The first "a" mirror is named too, although its own fields were never sent.
    for (const auto& saved : mirrors)
        EXPECT_EQ(saved->cloudKitRecordName, saved->mirrorKey);
    EXPECT_EQ(logLinesStartingWith("saveMirrorsForSync saving records=EventMirror:a,EventMirror:b").size(),
              1u);
    EXPECT_EQ(logLinesStartingWith("saveMirrorsForSync succeeded count=2").size(), 1u);

    // Deletion gets the same three mirrors and must fold the repeated name as well, hence a count
    // of 2 below.
    service->deleteMirrorsForSync({mirrors.begin(), mirrors.end()});
    EXPECT_FALSE(stored("a"));
    EXPECT_FALSE(stored("b"));
    EXPECT_EQ(logLinesStartingWith("deleteMirrorsForSync deleting records=a,b").size(), 1u);
    EXPECT_EQ(logLinesStartingWith("deleteMirrorsForSync succeeded count=2").size(), 1u);
}

TEST_F(EventMirrorStorageTest, AKnownRecordNameIsKeptAndTheServerCopyFilled) {
    ensureRoot();
    auto renamed = mirror("key");
    // The stored name differs from the mirror's key, so the test can tell which of them the save
    // uses.
    renamed->cloudKitRecordName = "older-name";
    auto foreign = ownRecord("EventMirror", "older-name");
    // Stands for a field the mirror mapping does not write. It survives only if the save fills the
    // fetched server record instead of sending a newly built one.
    foreign.set("futureField", cloudkit::FieldValue{std::string("kept")});
    saveDirectly({foreign});
    service->saveMirrorsForSync({renamed});
    const auto record = service->fetchRecord(ownRecordID("older-name"));
    EXPECT_EQ(record.text("futureField"), "kept");
    EXPECT_EQ(record.text("title"), "Dinner");
    EXPECT_EQ(record.parent()->recordID, ShareRootRecord::recordID(service->zoneID()));
    // A save under the key would have left two records for one mirror.
    EXPECT_FALSE(stored("key"));
}

TEST_F(EventMirrorStorageTest, EmptyListsSendNothing) {
    service->saveMirrorsForSync({});
    service->deleteMirrorsForSync({});
    EXPECT_TRUE(service->fetchSharedEventMirrors({}).mirrors.empty());
    EXPECT_TRUE(service->fetchOwnEventMirrorsByStableKeys({"", ""}, "_alice").empty());
    // The whole log is compared, not just a prefix, so a request logged by any of the four calls
    // would fail here. The stable-key fetch adds no line of its own.
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"saveMirrorsForSync skipped; no mirrors",
                                        "deleteMirrorsForSync skipped; no mirrors",
                                        "fetchSharedEventMirrors skipped; no accepted share zones"}));
}

// No share root is made here, so the user's zone does not exist yet. Both fetches must treat that
// as an empty result and not as an error, and the stable-key one must not log a failure either.
TEST_F(EventMirrorStorageTest, OwnFetchesTakeAMissingZoneForNothingPublished) {
    EXPECT_TRUE(service->fetchOwnEventMirrors("_alice").empty());
    EXPECT_EQ(logLinesStartingWith("fetchOwnEventMirrors zone missing; nothing to reconcile").size(), 1u);
    EXPECT_TRUE(service->fetchOwnEventMirrorsByStableKeys({"stable-a"}, "_alice").empty());
    EXPECT_TRUE(logLinesStartingWith("fetchOwnEventMirrors(stableKeys:) failed").empty());
}

TEST_F(EventMirrorStorageTest, OwnFetchCarriesTheGivenOwnerAndFailsOnAnUnreadableRecord) {
    ensureRoot();
    service->saveMirrorsForSync({mirror("a")});
    // The owner passed here differs from the "_alice" used for the root, which shows that the
    // mirror's owner comes from the argument.
    const auto mirrors = service->fetchOwnEventMirrors("_alice-now");
    ASSERT_EQ(mirrors.size(), 1u);
    EXPECT_EQ(mirrors[0]->ownerMemberID, "_alice-now");

    // This record is given no mirror fields. It makes the whole fetch throw, although "a" beside
    // it is still readable.
    saveDirectly({ownRecord("EventMirror", "broken")});
    EXPECT_THROW(service->fetchOwnEventMirrors("_alice"), CloudKitRecordMappingError);
}

// A partial failure counts as zone gone only if each of its items does: one network failure among
// them makes it false. An empty partial failure is false too, so a plain "all items match" check,
// which is true for an empty list, would not be enough. A missing record (unknownItem) says
// nothing about its zone.
TEST(IsZoneGoneErrorTest, OnlyZoneGoneItemsMakeAPartialFailureZoneGone) {
    const struct {
        CloudError error;
        bool zoneGone;
    } cases[] = {
        {cloudError(CloudErrorCode::zoneNotFound), true},
        {cloudError(CloudErrorCode::userDeletedZone), true},
        {partialFailure({failedRecord("a", CloudErrorCode::zoneNotFound),
                         failedRecord("b", CloudErrorCode::userDeletedZone)}),
         true},
        {partialFailure({failedRecord("a", CloudErrorCode::zoneNotFound),
                         failedRecord("b", CloudErrorCode::networkFailure)}),
         false},
        {partialFailure({}), false},
        {cloudError(CloudErrorCode::unknownItem), false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(isZoneGoneError(row.error), row.zoneGone) << row.error.description();
}

// A cloud that answers queries 30 records a page.
class StableKeyQueryTest : public EventMirrorStorageTest {
protected:
    // The base fixture is already built when this body runs, so the cloud and container are
    // replaced here. The user is put into the new cloud before a container is opened for that
    // user, and the service is made last, once both are in place.
    StableKeyQueryTest() {
        cloud = cloudkit::LocalCloud::inMemory({.queryPageSize = 30}, clock);
        cloud.putUser(cloudkit::UserAccount{"_alice"});
        container = std::make_shared<cloudkit::Container>(
            cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{"_alice", "alice-phone"}));
        makeService();
    }
};

TEST_F(StableKeyQueryTest, ManyKeysAreAskedInChunksAndEveryPageIsRead) {
    ensureRoot();
    // Saves ten mirrors more than are asked for, so m250 to m259 would show up in the result if
    // the key filter failed. At 30 records a page, the 250 wanted ones need at least nine pages.
    const auto mirrors = numberedMirrors(260);
    service->saveMirrorsForSync(mirrors);
    std::set<std::string> keys{""};
    for (int index = 0; index < 250; ++index)
        keys.insert(*mirrors[index]->stableKey);
    const auto found = service->fetchOwnEventMirrorsByStableKeys(keys, "_alice");
    ASSERT_EQ(found.size(), 250u);
    EXPECT_EQ(found.front()->mirrorKey, "m000");
    EXPECT_EQ(found.back()->mirrorKey, "m249");
    EXPECT_EQ(logLinesStartingWith("fetchOwnEventMirrors(stableKeys:) keys=250 records=250").size(), 1u);
}

TEST_F(EventMirrorStorageTest, PartnersMirrorsComeInOwnerOrderOwnedByTheZoneOwner) {
    SharingPartner carol{cloud, "_carol"};
    SharingPartner bob{cloud, "_bob"};
    carol.shareWith(*container);
    bob.shareWith(*container);
    // The partner argument is ignored because each partner's own view of the zone has the same ID.
    // Only the database it is saved through tells the two roots apart.
    const auto root = [](const SharingPartner&) { return ShareRootRecord::recordID(SharingPartner::zone()); };
    auto carols = mirror("c");
    carols->ownerMemberID = "_bob"; // a record is data: the zone says whose it is
    carol.save({makeEventMirrorRecord(*carols, SharingPartner::zone(), root(carol), std::nullopt)});
    bob.save({makeEventMirrorRecord(*mirror("b"), SharingPartner::zone(), root(bob), std::nullopt)});

    // Carol shared first and is listed first, yet Bob's mirror comes back first: the order follows
    // the owner, not the argument.
    const auto mirrors = service->fetchSharedEventMirrors({carol.sharedZone(), bob.sharedZone()}).mirrors;
    ASSERT_EQ(mirrors.size(), 2u);
    EXPECT_EQ(mirrors[0]->mirrorKey, "b");
    EXPECT_EQ(mirrors[0]->ownerMemberID, "_bob");
    EXPECT_EQ(mirrors[1]->mirrorKey, "c");
    EXPECT_EQ(mirrors[1]->ownerMemberID, "_carol");
    EXPECT_EQ(logLinesStartingWith("fetchSharedEventMirrors fetched records=2").size(), 1u);
}

} // namespace
} // namespace tandri::cloudtest
