/*
 * Follows the cloud phase of a sync through its journal, from the first upload to the closing
 * lines. A run saves Alice's events locally, checks the pairing, uploads her side, reads Bob's and
 * then records the sync time. The tests change the pairing, the zones or the store before or
 * during a run, then check which lines it wrote and what is left in the store, the settings and
 * the cloud. Exact line order matters here, because the checks between the steps decide what may
 * be written or removed.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sync/ForegroundSyncMark.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"
#include "tests/Tandri/Sync/SyncLogTriggers.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::Date;
using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;

// Drops what the rig's setup logged and starts at the first "syncPhase=syncing". Without such a
// line the result is empty. After two runs it would hold both.
std::vector<std::string> runLines(const SyncRig& rig) {
    auto lines = rig.journal->lines();
    lines.erase(lines.begin(), std::find(lines.begin(), lines.end(), "syncPhase=syncing"));
    return lines;
}

TEST(SyncCloudPhaseTest, APairedRunCarriesBothSidesInItsOrder) {
    PairedSyncRig rig;
    rig.addEvent("Dinner", eventkit_test::utc(2025, 3, 2, 18));
    rig.bobService->saveMirrorsForSync({rig.bobMirror("bob-key")});
    rig.sync();

    // The order carries the rules: own mirrors are stored before the first upload, the pairing is
    // checked before anything is sent, and lastSyncAt is set before the phase turns idle. One
    // event, an empty own zone and no shadows give total=1 changed=1.
    const std::vector<std::string> expected = {
        "syncPhase=syncing",
        "foregroundSync begin",
        foregroundSyncMark("ownSettingsRelayed ok=true"),
        foregroundSyncMark("calendarSelectionReady selected=1"),
        foregroundSyncMark("localEventsFetched count=1"),
        foregroundSyncMark("localStateLoaded accessRequests=0 shadows=0 mirrors=0"),
        foregroundSyncMark("cloudOwnMirrorsFetched count=0"),
        "foregroundSync mirror upload candidates total=1 changed=1 hardDeletes=0",
        foregroundSyncMark("localMirrorsUpserted mirrors=1 shadows=1"),
        foregroundSyncMark("cloudOutgoingParticipantsFetched count=1"),
        foregroundSyncMark("cloudSharedZonesFetched count=1"),
        foregroundSyncMark("cloudOwnMirrorsReconciled cloud=0 tombstones=0"),
        foregroundSyncMark("cloudShareRootReady"),
        foregroundSyncMark("cloudMemberProfileChecked"),
        foregroundSyncMark("cloudMirrorsSaved count=1"),
        foregroundSyncMark("cloudHardDeletesSaved count=0"),
        foregroundSyncMark("cloudCanceledInvitationsSaved count=0"),
        foregroundSyncMark("cloudAccessRequestsSaved count=0"),
        foregroundSyncMark("cloudActiveSharedZones selected=1"),
        foregroundSyncMark("cloudAccessRequestsFetched count=0"),
        foregroundSyncMark("cloudSharedMirrorsFetched count=1 importable=1"),
        foregroundSyncMark("cloudCommentsFetched count=0"),
        foregroundSyncMark("cloudInvitationsFetched count=0"),
        foregroundSyncMark("cloudAccessRequestDecisionsReuploaded count=0"),
        foregroundSyncMark("cloudInvitationResponsesReuploaded count=0"),
        foregroundSyncMark("cloudInvitationCreationsReuploaded count=0"),
        foregroundSyncMark("cloudCommentChangesReuploaded count=0"),
        "notify",
        "lastSyncAt=set",
        "syncPhase=idle",
        foregroundSyncMark("finished"),
    };
    EXPECT_EQ(runLines(rig), expected);

    std::vector<std::string> stored;
    for (const auto& mirror : rig.stored<EventMirror>())
        stored.push_back(mirror->ownerMemberID + " " + mirror->title);
    // Sorted because the test makes no claim about store order.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"_alice Dinner", "_bob Climbing"}));
    const auto bobSees = rig.bobService->fetchSharedEventMirrors({{"CoupleSpace", "_alice"}}).mirrors;
    ASSERT_EQ(bobSees.size(), 1u);
    EXPECT_EQ(bobSees[0]->title, "Dinner");
    ASSERT_EQ(rig.stored<LocalEventShadow>().size(), 1u);
    // Exact equality works because the rig's clock still shows the time of the upload.
    EXPECT_EQ(rig.stored<LocalEventShadow>()[0]->lastUploadedAt, rig.clock->now());
}

// Two stored own mirrors before the pairing day, outside every window: one
// whose upload reached the cloud (unless it is gone from there since), one
// that never went.
void storeHardDeletes(SyncRig& rig, bool uploadedOneInCloud = true) {
    for (const std::string key : {"uploaded-old", "never-sent-old"}) {
        auto mirror = cloudtest::mirror(key);
        mirror->occurrenceStartDate = mirror->startDate = eventkit_test::utc(2025, 1, 10, 9);
        mirror->endDate = eventkit_test::utc(2025, 1, 10, 10);
        rig.context().insert(mirror);
        // The flag affects the cloud copy alone. With false, the shadow below still claims an
        // upload that the cloud no longer has, as if another device had deleted it.
        if (key == "uploaded-old" && uploadedOneInCloud)
            rig.service->saveMirrorsForSync({mirror});
    }
    // This upload time is what sets the two mirrors apart in the store: never-sent-old has no
    // shadow, so nothing says it ever reached the cloud.
    rig.context().insert(std::make_shared<LocalEventShadow>(
        LocalEventShadow{.id = "uploaded-old",
                         .calendarIdentifier = "elsewhere",
                         .lastUploadedAt = eventkit_test::utc(2025, 1, 9)}));
    rig.context().save();
}

// A set makes the comparison independent of store order, but two mirrors under one key would show
// up as one.
std::set<std::string> storedKeys(SyncRig& rig) {
    std::set<std::string> keys;
    for (const auto& mirror : rig.stored<EventMirror>())
        keys.insert(mirror->mirrorKey);
    return keys;
}

// Every early exit of the pairing checks: its line, then lastSyncAt and the
// idle phase, nothing after; only the hard delete that never reached the
// cloud leaves the store, since the cloud still shows the other one.
TEST(SyncCloudPhaseTest, EachPairingExitWritesItsLineThenLastSyncAtAndIdle) {
    struct Case {
        const char* name;
        // The second argument keeps alive what arrange creates, such as a trigger, a subscription
        // or a further person. These have to last until the run is over, or the change meant to
        // happen during it would not come.
        std::function<void(PairedSyncRig&, std::vector<std::shared_ptr<void>>&)> arrange;
        std::vector<std::string> tail;
        std::optional<std::string> partnerAfter;
    };
    const Case cases[] = {
        {"the pairing was reset on this device while the reads ran",
         [](PairedSyncRig& rig, auto& keep) {
             // The count goes up once the participant read has begun, so the run started with the
             // old value and finds a different one at its check after the shared zones.
             keep.push_back(std::make_shared<LogTrigger>("fetchOutgoingShareParticipantIDs begin", [&rig] {
                 rig.settings.setLocalPairingChangeCount(rig.settings.localPairingChangeCount().get() + 1);
             }));
         },
         {foregroundSyncMark("cloudSharedZonesFetched count=1"),
          foregroundSyncMark("cloudPairingResetDuringSync"), "lastSyncAt=set", "syncPhase=idle"},
         "_bob"},
        {"a third person also joined the own share",
         [](PairedSyncRig& rig, auto& keep) {
             auto carol = std::make_shared<cloudtest::SharingPartner>(rig.cloud, "_carol");
             // Carol joins Alice's share but shares nothing back, so the zone count stays 1 and
             // the conflict shows in the participants of Alice's own share.
             rig.joinAliceShare(carol->device);
             keep.push_back(carol);
         },
         {foregroundSyncMark("cloudSharedZonesFetched count=1"),
          foregroundSyncMark("cloudPairingConflictDetected"), "lastSyncAt=set", "syncPhase=idle"},
         "_bob"},
        {"the pairing is gone from the cloud for the first time",
         [](PairedSyncRig& rig, auto&) {
             // Both directions have to go: Bob's zone from Alice's shared database, and Alice's
             // zone from Bob's. A single miss does not end the pairing, so the stored partner
             // stays "_bob" until a later run has looked again.
             rig.service->container().sharedCloudDatabase().modifyRecordZones({}, {rig.bob.sharedZone()});
             rig.bob.device.sharedCloudDatabase().modifyRecordZones({}, {{"CoupleSpace", "_alice"}});
         },
         {foregroundSyncMark("cloudSharedZonesFetched count=0"),
          "foregroundSync pairing not found in the cloud; checking again next sync", "lastSyncAt=set",
          "syncPhase=idle"},
         "_bob"},
        {"the app recorded the partner while the run wrote",
         [](PairedSyncRig& rig, auto& keep) {
             // Cleared before the observer is attached, so that this change does not raise the
             // count itself. The run then writes the participant back and the observer raises the
             // count in the middle of the run, which is noticed later than in the first case,
             // after the access requests.
             rig.settings.setOutgoingShareParticipantIDs({});
             keep.push_back(std::make_shared<platform::Subscription>(
                 rig.settings.outgoingShareParticipantIDs().observe([&rig](const auto&) {
                     rig.settings.setLocalPairingChangeCount(rig.settings.localPairingChangeCount().get() +
                                                             1);
                 })));
         },
         {foregroundSyncMark("cloudAccessRequestsFetched count=0"),
          foregroundSyncMark("cloudPairingResetDuringSync"), "lastSyncAt=set", "syncPhase=idle"},
         "_bob"},
    };
    for (const Case& c : cases) {
        // A new rig for each case, as a raised change count or a third person would carry over
        // into the next one.
        PairedSyncRig rig;
        storeHardDeletes(rig);
        std::vector<std::shared_ptr<void>> keep;
        c.arrange(rig, keep);
        rig.sync();
        const auto lines = runLines(rig);
        // Matching the end of the journal also proves that the run wrote nothing after going idle,
        // not even "finished".
        EXPECT_TRUE(rig.journal->endsWith(c.tail)) << c.name << "\n" << testing::PrintToString(lines);
        EXPECT_EQ(rig.settings.syncPhase().get(), SyncPhase::idle) << c.name;
        EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), c.partnerAfter) << c.name;
        EXPECT_EQ(storedKeys(rig), std::set<std::string>{"uploaded-old"}) << c.name;
    }
}

// A record the user's other device deleted first is no failure: the run
// would otherwise fail on it every time.
TEST(SyncCloudPhaseTest, AFinishedRunRemovesEveryHardDeleteAfterTheCloudLostTheUploadedOne) {
    for (const bool inCloud : {true, false}) {
        PairedSyncRig rig;
        storeHardDeletes(rig, inCloud);
        rig.sync();
        // The count is 1 in both rounds: uploaded-old is counted even when the cloud has already
        // lost it, while never-sent-old has nothing to delete there and just leaves the store.
        EXPECT_TRUE(rig.journal->contains(foregroundSyncMark("cloudHardDeletesSaved count=1"))) << inCloud;
        EXPECT_TRUE(rig.journal->endsWith({foregroundSyncMark("finished")})) << inCloud;
        EXPECT_TRUE(storedKeys(rig).empty()) << inCloud;
        EXPECT_TRUE(rig.service->fetchOwnEventMirrors("_alice").empty()) << inCloud;
    }
}

// Bob's zone holds a record under the key of one of Alice's own events: it
// is not stored over hers.
TEST(SyncCloudPhaseTest, APartnerRecordUnderAnOwnKeyIsSkippedAndCounted) {
    PairedSyncRig rig;
    rig.addEvent("Dinner", eventkit_test::utc(2025, 3, 2, 18));
    // The first run stores Alice's mirror and so yields the real key that Bob's record then
    // reuses.
    rig.sync();
    const auto own = rig.stored<EventMirror>().at(0);
    auto forged = rig.bobMirror(own->mirrorKey);
    forged->mirrorKey = own->mirrorKey;
    rig.bobService->saveMirrorsForSync({forged});
    rig.sync();
    // The clash is logged and passed over. Storing Bob's record would replace Alice's "Dinner" and
    // hand the mirror to another owner.
    EXPECT_TRUE(rig.journal->contains("foregroundSync shared mirrors skipped count=1"));
    ASSERT_EQ(rig.stored<EventMirror>().size(), 1u);
    EXPECT_EQ(rig.stored<EventMirror>()[0]->ownerMemberID, "_alice");
    EXPECT_EQ(rig.stored<EventMirror>()[0]->title, "Dinner");
}

TEST(SyncCloudPhaseTest, AnAnsweredJoinRequestIsForgottenAndAStrangersZoneIsLeft) {
    PairedSyncRig rig;
    cloudtest::SharingPartner carol(rig.cloud, "_carol");
    // Carol's zone is now among Alice's shared zones next to Bob's, although Alice is paired with
    // Bob. The pending request below names Carol as the zone owner.
    carol.shareWith(rig.service->container());
    auto carolsMirror = cloudtest::mirror("carol-key");
    carolsMirror->ownerMemberID = "_carol";
    rig.context().insert(carolsMirror);
    rig.context().save();
    rig.settings.setPendingShareAccessRequestURL("https://share.example/alice-asked");
    rig.settings.setPendingShareAccessRequestZoneOwnerIDs({"_carol"});
    rig.sync();

    // labels() matches by the start of a line and leaves out the timings, so "shareAccessRequest"
    // finds "shareAccessRequestAnswered". The result also fixes the order: the request is settled
    // before the zone is left.
    EXPECT_EQ(rig.journal->labels({"shareAccessRequest", "cloudStaleSharedZonesLeft", "finished"}),
              (std::vector<std::string>{"shareAccessRequestAnswered", "cloudStaleSharedZonesLeft count=1",
                                        "finished"}));
    EXPECT_EQ(rig.settings.pendingShareAccessRequestURL().get(), std::nullopt);
    EXPECT_EQ(rig.service->fetchSharedCoupleSpaceZoneIDs(),
              (std::vector<platform::cloudkit::ZoneID>{rig.bob.sharedZone()}));
    // Leaving the zone has to take Carol's stored mirror along, or her events would stay visible
    // with no zone left to update them.
    for (const auto& mirror : rig.stored<EventMirror>())
        EXPECT_NE(mirror->ownerMemberID, "_carol");
}

// On the Mac the stored own mirrors become this run's and the own zone's:
// one of the user's phone, only in the zone, comes in; a stale one goes.
TEST(SyncCloudPhaseTest, OnTheMacTheOwnMirrorsBecomeTheRunsAndTheOwnZones) {
    for (const bool onMac : {true, false}) {
        PairedSyncRig rig;
        rig.process.isMacBuild = onMac;
        rig.addEvent("Dinner", eventkit_test::utc(2025, 3, 2, 18));
        // Saved to the cloud alone, so the store can get "Lunch" only by importing it from the own
        // zone. "Gone" below is the reverse, in the store but not in the zone.
        rig.service->saveMirrorsForSync({cloudtest::mirror("from-the-phone", "Lunch")});
        rig.context().insert(cloudtest::mirror("stale", "Gone"));
        rig.context().save();
        rig.sync();
        std::set<std::string> own;
        for (const auto& mirror : rig.stored<EventMirror>())
            if (mirror->ownerMemberID == "_alice")
                own.insert(mirror->title);
        // The Mac ends with this run's "Dinner" and the zone's "Lunch". Elsewhere nothing is
        // imported and "Gone" is kept, since its absence from the zone is no reason to delete it
        // there.
        const std::set<std::string> expected =
            onMac ? std::set<std::string>{"Dinner", "Lunch"} : std::set<std::string>{"Dinner", "Gone"};
        EXPECT_EQ(own, expected) << onMac;
        // Compared with onMac, so the line has to be missing on other builds. On the Mac one
        // mirror is imported and two persist: "Lunch" from the zone plus "Dinner" from the run.
        EXPECT_EQ(rig.journal->contains(
                      "foregroundSync cloudOwnMirrorsImported count=1 persisted=2 step=0.000s total=0.000s"),
                  onMac)
            << onMac;
    }
}

} // namespace
} // namespace tandri::test_support
