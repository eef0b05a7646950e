#include "tests/Tandri/Sync/PairedSyncRig.h"
#include "tests/Tandri/Sync/SyncLogTriggers.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

// An own deletion stays in the cloud for 30 days so the partner learns of
// it; then it goes from the cloud and the store, with its comments.
TEST(SyncCompletionTest, AnOwnTombstoneGoesAfterThirtyDaysWithItsComments) {
    struct Case {
        double deletedSecondsAgo;
        bool purged;
    };
    for (const Case c : {Case{29 * 86400.0, false}, Case{30 * 86400.0, true}}) {
        PairedSyncRig rig;
        auto tombstone = cloudtest::mirror("old-key", "Cancelled trip");
        tombstone->sourceCalendarID = rig.home.calendarIdentifier;
        tombstone->deletedAt = rig.clock->now().addingSeconds(-c.deletedSecondsAgo);
        rig.service->saveMirrorsForSync({tombstone});
        rig.context().insert(tombstone);
        rig.context().insert(std::make_shared<EventComment>(
            EventComment{.id = "note", .eventMirrorID = tombstone->id, .authorMemberID = "_alice"}));
        rig.context().save();

        rig.sync();
        EXPECT_EQ(rig.journal->contains("foregroundSync cloudExpiredTombstonesPurged count=1 step=0.000s "
                                        "total=0.000s"),
                  c.purged)
            << c.deletedSecondsAgo;
        EXPECT_TRUE(rig.journal->endsWith({"foregroundSync finished step=0.000s total=0.000s"}));
        EXPECT_EQ(rig.stored<EventMirror>().size(), c.purged ? 0u : 1u) << c.deletedSecondsAgo;
        EXPECT_EQ(rig.stored<EventComment>().size(), c.purged ? 0u : 1u) << c.deletedSecondsAgo;
        EXPECT_EQ(rig.service->fetchOwnEventMirrors("_alice").size(), c.purged ? 0u : 1u)
            << c.deletedSecondsAgo;
    }
}

// A key an own live mirror still holds is in use: its old tombstone stays.
// The live one lies years ahead, past what the calendars were read for, so
// the run leaves it live.
TEST(SyncCompletionTest, AnExpiredTombstoneStaysWhileALiveOwnMirrorHoldsItsKey) {
    PairedSyncRig rig;
    auto tombstone = cloudtest::mirror("shared-key", "Cancelled trip");
    tombstone->sourceCalendarID = rig.home.calendarIdentifier;
    tombstone->deletedAt = rig.clock->now().addingSeconds(-31 * 86400.0);
    auto live = std::make_shared<EventMirror>(*tombstone);
    live->id = "live-copy";
    live->deletedAt.reset();
    live->occurrenceStartDate = live->startDate = rig.clock->now().addingSeconds(5 * 365 * 86400.0);
    live->endDate = live->startDate.addingSeconds(3600);
    rig.service->saveMirrorsForSync({tombstone});
    rig.context().insert(tombstone);
    rig.context().insert(live);
    rig.context().save();

    rig.sync();
    EXPECT_FALSE(rig.journal->hasLineStartingWith("foregroundSync cloudExpiredTombstonesPurged"));
    EXPECT_EQ(rig.stored<EventMirror>().size(), 2u);
    EXPECT_TRUE(rig.journal->endsWith({"foregroundSync finished step=0.000s total=0.000s"}));
}

// A cancellation the cloud answers while the run goes on fails the purge
// alone: the tombstone waits for the next run, and this one finishes.
TEST(SyncCompletionTest, AnUnaskedCancellationOfThePurgeLeavesTheTombstoneForTheNextRun) {
    PairedSyncRig rig;
    auto tombstone = cloudtest::mirror("old-key", "Cancelled trip");
    tombstone->sourceCalendarID = rig.home.calendarIdentifier;
    tombstone->deletedAt = rig.clock->now().addingSeconds(-31 * 86400.0);
    rig.service->saveMirrorsForSync({tombstone});
    rig.context().insert(tombstone);
    rig.context().save();
    const LogTrigger failDeletion("foregroundSync cloudCommentChangesReuploaded", [&] {
        rig.cloud.faults().inject(platform::cloudkit::Fault(
            platform::cloudkit::CloudOperation::modifyRecords, platform::cloudkit::FaultKind::fail, 1,
            platform::cloudkit::CloudError(platform::cloudkit::CloudErrorCode::operationCancelled)));
    });

    rig.sync();
    EXPECT_TRUE(rig.journal->hasLineStartingWith(
        "foregroundSync expired tombstone purge failed; retrying next sync error="));
    EXPECT_EQ(rig.journal->labels({"cloudExpiredTombstonesPurged", "cancelled", "finished"}),
              std::vector<std::string>{"finished"});
    EXPECT_EQ(rig.stored<EventMirror>().size(), 1u);
    EXPECT_EQ(rig.service->fetchOwnEventMirrors("_alice").size(), 1u);
}

} // namespace
} // namespace tandri::test_support
