#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::persistence::FetchDescriptor;

// Bob's mirrors as Alice's store holds them, "key:title" ascending.
std::vector<std::string> bobsMirrors(PairedSyncRig& rig) {
    std::vector<std::string> mirrors;
    for (const auto& mirror : rig.stored<EventMirror>())
        if (mirror->ownerMemberID == "_bob")
            mirrors.push_back(mirror->mirrorKey + ":" + mirror->title);
    std::sort(mirrors.begin(), mirrors.end());
    return mirrors;
}

std::shared_ptr<EventMirror> storedWithKey(PairedSyncRig& rig, const std::string& key) {
    return rig.context().fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::mirrorKey, key)).at(0);
}

struct Meddling {
    const char* what;
    std::function<void(PairedSyncRig&, std::vector<std::shared_ptr<EventMirror>>& held)> act;
};

// Between two runs something besides the merge writes Alice's store, while
// Bob changes one of his events: the second run must end as a whole merge
// of his zone would, whatever the first one remembered of it.
TEST(SharedMirrorChangesTest, WritesBesidesTheMergeEndAsTheWholeMergeWould) {
    const std::vector<Meddling> meddlings = {
        {"nothing", [](PairedSyncRig&, auto&) {}},
        {"a saved edit of a partner mirror",
         [](PairedSyncRig& rig, auto&) {
             storedWithKey(rig, "k1")->title = "Edited here";
             rig.context().save();
         }},
        {"an edit not saved yet",
         [](PairedSyncRig& rig, auto& held) {
             held.push_back(storedWithKey(rig, "k1"));
             held.back()->title = "Edited here";
         }},
        {"a partner mirror deleted here",
         [](PairedSyncRig& rig, auto&) {
             rig.context().remove(storedWithKey(rig, "k2"));
             rig.context().save();
         }},
        {"a stray mirror of the partner",
         [](PairedSyncRig& rig, auto&) {
             rig.context().insert(rig.bobMirror("stray"));
             rig.context().save();
         }},
    };
    for (const auto& meddling : meddlings) {
        SCOPED_TRACE(meddling.what);
        PairedSyncRig rig;
        rig.bobService->saveMirrorsForSync({rig.bobMirror("k1"), rig.bobMirror("k2"), rig.bobMirror("k3")});
        rig.sync();
        ASSERT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Climbing", "k2:Climbing", "k3:Climbing"}));

        std::vector<std::shared_ptr<EventMirror>> held;
        meddling.act(rig, held);
        auto edited = rig.bobMirror("k3");
        edited->title = "Bouldering";
        rig.bobService->saveMirrorsForSync({edited, rig.bobMirror("k4")});
        rig.sync();
        EXPECT_EQ(bobsMirrors(rig),
                  (std::vector<std::string>{"k1:Climbing", "k2:Climbing", "k3:Bouldering", "k4:Climbing"}));
    }
}

TEST(SharedMirrorChangesTest, ChangedDeletedAndNewRecordsReachTheStoreRunAfterRun) {
    PairedSyncRig rig;
    rig.bobService->saveMirrorsForSync({rig.bobMirror("k1"), rig.bobMirror("k2"), rig.bobMirror("k3")});
    rig.sync();
    auto edited = rig.bobMirror("k1");
    edited->title = "Bouldering";
    rig.bobService->saveMirrorsForSync({edited, rig.bobMirror("k5")});
    rig.bobService->deleteMirrorsForSync({rig.bobMirror("k2")});
    rig.sync();
    EXPECT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Bouldering", "k3:Climbing", "k5:Climbing"}));

    // A record moved to another key: the old key's mirror goes with it.
    auto moved = rig.bobMirror("k3");
    moved->cloudKitRecordName = "k3";
    moved->mirrorKey = "k6";
    rig.bobService->saveMirrorsForSync({moved});
    rig.sync();
    EXPECT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Bouldering", "k5:Climbing", "k6:Climbing"}));
    rig.sync();
    EXPECT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Bouldering", "k5:Climbing", "k6:Climbing"}));
}

// One of Bob's records under the key "shared".
std::shared_ptr<EventMirror> underKey(PairedSyncRig& rig, const std::string& recordName,
                                      const std::string& title) {
    auto mirror = rig.bobMirror("shared");
    mirror->cloudKitRecordName = recordName;
    mirror->title = title;
    return mirror;
}

// Two of Bob's records name one key: the store's mirror of it takes the
// later record's fields, whichever of the two changed.
TEST(SharedMirrorChangesTest, RecordsSharingAKeyLeaveTheLaterOnesFields) {
    PairedSyncRig rig;
    rig.bobService->saveMirrorsForSync({underKey(rig, "r1", "First"), underKey(rig, "r2", "Second")});
    rig.sync();
    ASSERT_EQ(bobsMirrors(rig), (std::vector<std::string>{"shared:Second"}));
    rig.bobService->saveMirrorsForSync({underKey(rig, "r1", "First again")});
    rig.sync();
    EXPECT_EQ(bobsMirrors(rig), (std::vector<std::string>{"shared:Second"}));
}

// A record edited in one run keeps its key counted: when another record
// joins that key later, the store's mirror still ends with the fields of
// the record later by name, as the whole merge leaves it.
TEST(SharedMirrorChangesTest, AKeyOfAnEditedRecordStaysCountedForTheRecordsJoiningItLater) {
    PairedSyncRig rig;
    rig.bobService->saveMirrorsForSync({underKey(rig, "r5", "First"), rig.bobMirror("k1")});
    rig.sync();
    rig.bobService->saveMirrorsForSync({underKey(rig, "r5", "Edited")});
    rig.sync();
    ASSERT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Climbing", "shared:Edited"}));
    rig.bobService->saveMirrorsForSync({underKey(rig, "r1", "Joined")});
    rig.sync();
    EXPECT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Climbing", "shared:Edited"}));
}

// An own mirror takes the key of one of Bob's records after they were
// merged: every later run counts that record as skipped, changed or not.
TEST(SharedMirrorChangesTest, AnOwnMirrorTakingAPartnerKeyIsCountedAtEveryRun) {
    PairedSyncRig rig;
    rig.bobService->saveMirrorsForSync({rig.bobMirror("k1"), rig.bobMirror("k2")});
    rig.sync();
    auto own = cloudtest::mirror("k2", "Mine");
    own->id = "own-k2";
    rig.context().insert(own);
    rig.context().save();
    rig.bobService->saveMirrorsForSync({rig.bobMirror("k3")});
    rig.sync();
    rig.sync();
    EXPECT_EQ(std::ranges::count(rig.journal->lines(), "foregroundSync shared mirrors skipped count=1"), 2);
    EXPECT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Climbing", "k2:Climbing", "k3:Climbing"}));
}

// Bob's zone as Alice's reads see it.
platform::cloudkit::ZoneID bobsZone(PairedSyncRig& rig) {
    return rig.bob.sharedZone();
}

// A read of Bob's zone that no merge takes, as a run stopped before its merge leaves one.
void readWithoutMerging(PairedSyncRig& rig) {
    rig.service->fetchSharedEventMirrors({bobsZone(rig)});
}

std::shared_ptr<EventMirror> retitled(PairedSyncRig& rig, const std::string& key, const std::string& title) {
    auto mirror = rig.bobMirror(key);
    mirror->title = title;
    return mirror;
}

struct ZoneStep {
    const char* what;
    std::function<void(PairedSyncRig&)> act;
    std::vector<std::string> expected;
};

// Between two runs Bob's zone changes, and the feed may have read it
// meanwhile or lost what it knew: the run that builds on the last merge
// must end as a merge made afresh of the same zone.
TEST(SharedMirrorChangesTest, ARunFollowingTheZonesChangesEndsAsAMergeMadeAfresh) {
    using platform::cloudkit::CloudError;
    using platform::cloudkit::CloudErrorCode;
    using platform::cloudkit::CloudOperation;
    using platform::cloudkit::Fault;
    using platform::cloudkit::FaultKind;
    std::vector<std::string> manyAdded{"k3:Climbing"};
    for (char each = 'a'; each <= 'z'; ++each)
        manyAdded.push_back(std::string("n") + each + ":Climbing");
    const std::vector<ZoneStep> steps = {
        {"a record changed",
         [](PairedSyncRig& rig) { rig.bobService->saveMirrorsForSync({retitled(rig, "k1", "Bouldering")}); },
         {"k1:Bouldering", "k2:Climbing", "k3:Climbing"}},
        {"a record deleted",
         [](PairedSyncRig& rig) { rig.bobService->deleteMirrorsForSync({rig.bobMirror("k2")}); },
         {"k1:Climbing", "k3:Climbing"}},
        {"a record deleted and added again, read between",
         [](PairedSyncRig& rig) {
             rig.bobService->deleteMirrorsForSync({rig.bobMirror("k2")});
             rig.bobService->saveMirrorsForSync({retitled(rig, "k1", "Bouldering")});
             readWithoutMerging(rig);
             rig.bobService->saveMirrorsForSync({retitled(rig, "k2", "Again")});
         },
         {"k1:Bouldering", "k2:Again", "k3:Climbing"}},
        {"a record moved to another key, read between",
         [](PairedSyncRig& rig) {
             auto moved = rig.bobMirror("k3");
             moved->cloudKitRecordName = "k3";
             moved->mirrorKey = "k6";
             rig.bobService->saveMirrorsForSync({moved});
             readWithoutMerging(rig);
             rig.bobService->saveMirrorsForSync({rig.bobMirror("k4")});
         },
         {"k1:Climbing", "k2:Climbing", "k4:Climbing", "k6:Climbing"}},
        {"a key handed to an own mirror",
         [](PairedSyncRig& rig) {
             auto own = cloudtest::mirror("k2", "Mine");
             own->id = "own-k2";
             rig.context().insert(own);
             rig.context().save();
             rig.bobService->saveMirrorsForSync({retitled(rig, "k2", "Bouldering")});
         },
         {"k1:Climbing", "k2:Climbing", "k3:Climbing"}},
        {"the token expired, a record deleted",
         [](PairedSyncRig& rig) {
             rig.bobService->deleteMirrorsForSync({rig.bobMirror("k3")});
             rig.cloud.faults().inject(Fault(CloudOperation::fetchZoneChanges, FaultKind::fail, 1,
                                             CloudError(CloudErrorCode::changeTokenExpired)));
             readWithoutMerging(rig);
         },
         {"k1:Climbing", "k2:Climbing"}},
        {"the feed reset the zone, a record deleted",
         [](PairedSyncRig& rig) {
             rig.bobService->deleteMirrorsForSync({rig.bobMirror("k1")});
             rig.service->zoneChanges().forgetZone(bobsZone(rig),
                                                   rig.service->container().sharedCloudDatabase());
         },
         {"k2:Climbing", "k3:Climbing"}},
        {"more changed than the kept records",
         [](PairedSyncRig& rig) {
             std::vector<std::shared_ptr<EventMirror>> added;
             for (char each = 'a'; each <= 'z'; ++each)
                 added.push_back(rig.bobMirror(std::string("n") + each));
             rig.bobService->saveMirrorsForSync(added);
             rig.bobService->deleteMirrorsForSync({rig.bobMirror("k1"), rig.bobMirror("k2")});
         },
         manyAdded},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        PairedSyncRig rig;
        rig.bobService->saveMirrorsForSync({rig.bobMirror("k1"), rig.bobMirror("k2"), rig.bobMirror("k3")});
        rig.sync();
        rig.bobService->saveMirrorsForSync({rig.bobMirror("k1")});
        rig.sync();
        ASSERT_EQ(bobsMirrors(rig), (std::vector<std::string>{"k1:Climbing", "k2:Climbing", "k3:Climbing"}));

        step.act(rig);
        rig.sync();
        const auto followed = bobsMirrors(rig);
        EXPECT_EQ(followed, step.expected);
        rig.service->mergedSharedMirrors().reset();
        rig.sync();
        EXPECT_EQ(followed, bobsMirrors(rig));
    }
}
} // namespace
} // namespace tandri::test_support
