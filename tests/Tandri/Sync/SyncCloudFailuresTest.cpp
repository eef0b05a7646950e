/*
 * Runs whole syncs between Alice's device and Bob's against a simulated cloud in which chosen
 * operations fail or records are damaged. A log trigger arms a fault when the run writes a given
 * line, which places the failure at a known step. The tests then read the journal, the settings,
 * the local store and Bob's view of the cloud to see how the run ended and what survived for the
 * next one.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sync/ForegroundSyncMark.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"
#include "tests/Tandri/Sync/SyncLogTriggers.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using cloudtest::failedRecord;
using cloudtest::partialFailure;
using platform::cloudkit::CloudError;
using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;

// A cloud read of the cloud phase fails: the run ends as cancelled only when
// the error is a cancellation, a partial failure counting when every item is one.
TEST(SyncCloudFailuresTest, AFailedReadEndsTheRunCancelledOnlyForACancellation) {
    struct Case {
        const char* name;
        CloudError error;
        bool cancelled;
    };
    // The last case guards against an empty list passing as "every item is cancelled": a partial
    // failure without items has to end the run as failed.
    const Case cases[] = {
        {"a network failure", CloudError(CloudErrorCode::networkFailure, "offline"), false},
        {"a cancellation", CloudError(CloudErrorCode::operationCancelled), true},
        {"a partial failure of cancelled items",
         partialFailure({failedRecord("a", CloudErrorCode::operationCancelled)}), true},
        {"a partial failure mixing in another error",
         partialFailure({failedRecord("a", CloudErrorCode::operationCancelled),
                         failedRecord("b", CloudErrorCode::networkFailure)}),
         false},
        {"a partial failure without items", partialFailure({}), false},
    };
    struct Read {
        const char* name;
        std::string afterLine;
        CloudOperation operation;
        std::string lastMark;
    };
    // afterLine is the log line that arms the fault, lastMark the last line the run still gets to
    // write. For the shared-zone list the fault is armed after localMirrorsUpserted, the
    // participants are still fetched, and the zone list then fails.
    const Read reads[] = {
        {"the shared-zone list", "foregroundSync localMirrorsUpserted", CloudOperation::fetchAllRecordZones,
         "cloudOutgoingParticipantsFetched count=1"},
        {"the five reads", "foregroundSync cloudActiveSharedZones", CloudOperation::fetchZoneChanges,
         "cloudActiveSharedZones selected=1"},
    };
    for (const Read& read : reads)
        for (const Case& c : cases) {
            PairedSyncRig rig;
            // Armed from the log and not before the run, since the same operation may also serve
            // an earlier step, which has to succeed for the run to get this far.
            const LogTrigger fault(read.afterLine, [&] {
                rig.cloud.faults().inject(Fault(read.operation, FaultKind::fail, 100, c.error));
            });
            rig.sync();
            const std::string name = std::string(read.name) + ", " + c.name;
            // cloudAccessRequestsFetched and finished are asked for although neither is expected:
            // if one turned up, the run would have gone on past the failed read.
            const auto labels = rig.journal->labels(
                {read.lastMark, "cloudAccessRequestsFetched", "cancelled", "failed", "finished"});
            EXPECT_EQ(labels, (std::vector<std::string>{read.lastMark, c.cancelled ? "cancelled" : "failed"}))
                << name;
            EXPECT_EQ(rig.settings.syncPhase().get(), c.cancelled ? SyncPhase::idle : SyncPhase::failed)
                << name;
            EXPECT_EQ(rig.settings.lastSyncError().get().has_value(), !c.cancelled) << name;
            // Neither ending counts as a completed sync, so lastSyncAt stays unset even for a
            // cancellation that leaves no error.
            EXPECT_EQ(rig.settings.lastSyncAt().get(), std::nullopt) << name;
        }
}

// An edit kept from the cloud by a failed upload is sent by the next run:
// the shadow takes what it uploaded only once the upload went through.
TEST(SyncCloudFailuresTest, AnEditWhoseUploadFailedIsSentNextRun) {
    PairedSyncRig rig;
    auto event = rig.addEvent("Dinner", eventkit_test::utc(2025, 3, 2, 18));
    rig.sync();
    // The fingerprint of the first, successful upload is the baseline for both later checks.
    const std::string uploaded = rig.stored<LocalEventShadow>().at(0)->fingerprint;

    event.title = "Late dinner";
    rig.eventStore->saveEvent(event, platform::eventkit::Span::thisEvent);
    {
        // The block ends the trigger's life with the second run. The third run writes the same
        // line and must not arm the fault again.
        const LogTrigger fault("foregroundSync cloudMemberProfileChecked", [&] {
            rig.cloud.faults().inject(Fault(CloudOperation::modifyRecords, FaultKind::fail, 1,
                                            CloudError(CloudErrorCode::networkFailure, "offline")));
        });
        rig.sync();
    }
    EXPECT_EQ(rig.settings.syncPhase().get(), SyncPhase::failed);
    // The old fingerprint is what still marks the edit as unsent. Had the shadow taken the new one
    // here, the next run would see no difference and "Late dinner" would never reach Bob.
    EXPECT_EQ(rig.stored<LocalEventShadow>().at(0)->fingerprint, uploaded);

    rig.sync();
    EXPECT_TRUE(rig.journal->endsWith({foregroundSyncMark("finished")}));
    EXPECT_NE(rig.stored<LocalEventShadow>().at(0)->fingerprint, uploaded);
    // Read through Bob's service, so the new title is proven to be in the cloud and not just in
    // Alice's store.
    const auto bobSees = rig.bobService->fetchSharedEventMirrors({{"CoupleSpace", "_alice"}}).mirrors;
    ASSERT_EQ(bobSees.size(), 1u);
    EXPECT_EQ(bobSees[0]->title, "Late dinner");
}

// A record of Bob's that cannot be read is left out and the run goes on; a
// stored copy of a record that turned unreadable is no deletion, so it stays
// with its comments.
TEST(SyncCloudFailuresTest, AnUnreadablePartnerRecordIsLeftOutAndItsStoredCopyStays) {
    PairedSyncRig rig;
    rig.bobService->saveMemberProfileForSync("_bob", "Bob", std::nullopt, rig.clock->now());
    rig.bobService->saveMirrorsForSync({rig.bobMirror("kept"), rig.bobMirror("spoiled")});
    const auto storedTitle = [&](const std::string& key) -> std::optional<std::string> {
        for (const auto& mirror : rig.stored<EventMirror>())
            if (mirror->mirrorKey == key)
                return mirror->title;
        return std::nullopt;
    };
    rig.sync();
    ASSERT_EQ(rig.stored<EventMirror>().size(), 2u);
    // The comment hangs on the mirror that is about to become unreadable. It would be orphaned or
    // lost if the run took the missing mirror for a deletion.
    rig.context().insert(std::make_shared<EventComment>(EventComment{
        .id = "note", .eventMirrorID = "bob-spoiled", .authorMemberID = "_alice", .body = "Fun"}));
    rig.context().save();

    auto spoiled = rig.bobService->fetchRecordForUpsertIfPresent({"spoiled", rig.bobService->zoneID()});
    ASSERT_TRUE(spoiled);
    spoiled->remove("title");
    // Two kinds of unreadable record: one with a stored copy from the first run, one that was
    // never stored.
    rig.bob.save({*spoiled, rig.bob.record("EventMirror", "never-readable")});
    auto renamed = rig.bobMirror("kept");
    renamed->title = "Bouldering";
    rig.bobService->saveMirrorsForSync({renamed});
    rig.sync();

    EXPECT_TRUE(rig.journal->endsWith({foregroundSyncMark("finished")}));
    // Bob's zone now holds three mirror records, but the count is 1: the unreadable ones drop out
    // before counting. back() picks the second run's line, as the first run wrote one too.
    EXPECT_EQ(rig.journal->labels({"cloudSharedMirrorsFetched"}).back(),
              "cloudSharedMirrorsFetched count=1 importable=1");
    EXPECT_EQ(rig.settings.partnerSyncedDisplayName().get(), "Bob");
    ASSERT_EQ(rig.stored<EventMirror>().size(), 2u);
    // The new title proves that the second run did import from Bob's zone, so the old title below
    // was kept on purpose and not because nothing was read.
    EXPECT_EQ(storedTitle("kept"), "Bouldering");
    EXPECT_EQ(storedTitle("spoiled"), "Climbing") << "the copy read before";
    EXPECT_EQ(rig.stored<EventComment>().size(), 1u);
}

} // namespace
} // namespace tandri::test_support
