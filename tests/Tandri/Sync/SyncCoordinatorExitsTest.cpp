/*
 * Drives foreground sync runs to their different endings and checks what the journal and the
 * settings hold afterwards. The journal takes settings writes, notify lines and log lines in one
 * sequence, so its last lines prove the order between them. A table covers the exits: a row
 * prepares a fresh rig, runs one sync and compares the journal's tail, the phase and whether
 * lastSyncAt was set. Two further tests look closer at failures: a member-ID fetch that errors,
 * and a second run over the state a failed one left.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/EventKit/EventStoreError.h"
#include "tests/Tandri/Sync/ForegroundSyncMark.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::cloudkit::CloudError;
using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;

// Adds nothing to the fixture. The first two tests build their own SyncRig for each case, since a
// run changes settings and journal; only the last works on the fixture's state, which has to carry
// over from one run to the next.
class SyncCoordinatorExitsTest : public SyncRunFixture {};

// Every way out of a run that stays off the cloud, with what it writes last.
TEST_F(SyncCoordinatorExitsTest, EachExitWritesItsSettingsAndMarkInOrder) {
    struct Case {
        const char* name;
        std::function<void(SyncRig&)> arrange;
        bool eligibilityFlag;
        bool withCloud;
        bool cancelled;
        // The journal's last lines, in order and up to its very end. A row may name only as many
        // as its point needs: the one for the Chinese message begins at lastSyncError.
        std::vector<std::string> tail;
        SyncPhase phase;
        bool lastSyncAtSet;
    };
    const auto knownMember = [](SyncRig& test) { test.settings.setCurrentMemberID("_alice"); };
    const std::string personalTeam = "CloudKit sync is disabled in the Personal Team debug build.";
    const Case cases[] = {
        {"not eligible with sharing on",
         knownMember,
         false,
         true,
         false,
         {foregroundSyncMark("ownSettingsRelayed ok=true"),
          foregroundSyncMark("calendarSelectionReady selected=1"),
          foregroundSyncMark("localEventsFetched count=0"),
          foregroundSyncMark("localStateLoaded accessRequests=0 shadows=0 mirrors=0"),
          "foregroundSync mirror upload candidates total=0 changed=0 hardDeletes=0",
          foregroundSyncMark("localMirrorsUpserted mirrors=0 shadows=0"),
          foregroundSyncMark("cloudSyncSkippedUnpaired"), "notify", "lastSyncAt=set", "syncPhase=idle",
          foregroundSyncMark("finished")},
         SyncPhase::idle,
         true},
        {"not eligible with sharing off resets the partner",
         [](SyncRig& test) {
             test.settings.setICloudSharingEnabled(false);
             // Pairing starts out set, so the tail's none and false are a reset made by the run.
             test.settings.setPartnerShareOwnerID("_bob");
             test.settings.setHasStartedPairing(true);
         },
         false,
         true,
         false,
         {foregroundSyncMark("localMirrorsUpserted mirrors=0 shadows=0"), "partnerShareOwnerID=none",
          "hasStartedPairing=false", "notify", "lastSyncAt=set", "syncPhase=idle",
          foregroundSyncMark("finished")},
         SyncPhase::idle,
         true},
        {"eligible without a cloud service",
         {},
         true,
         false,
         false,
         {foregroundSyncMark("localMirrorsUpserted mirrors=0 shadows=0"), "lastSyncError=" + personalTeam,
          "lastSyncAt=set", "syncPhase=idle", foregroundSyncMark("finishedWithoutCloudKit")},
         SyncPhase::idle,
         true},
        {"the Personal Team message in Chinese",
         [](SyncRig& test) { test.settings.setAppLanguage(AppLanguage::chinese); },
         true,
         false,
         false,
         {"lastSyncError=Personal Team 调试构建中已禁用 CloudKit 同步。", "lastSyncAt=set", "syncPhase=idle",
          foregroundSyncMark("finishedWithoutCloudKit")},
         SyncPhase::idle,
         true},
        {"a failed member-ID fetch finishes off the cloud with its message",
         [](SyncRig& test) {
             // No member ID is set in this row, so the run has to fetch one and meets the fault.
             // It still counts as finished and sets lastSyncAt; the message itself is checked in
             // the next test.
             test.cloud.faults().inject(Fault(CloudOperation::fetchUserRecordID, FaultKind::fail, 1,
                                              CloudError(CloudErrorCode::networkUnavailable, "offline")));
         },
         true,
         true,
         false,
         {foregroundSyncMark("localMirrorsUpserted mirrors=0 shadows=0"),
          foregroundSyncMark("cloudSyncSkippedUnpaired"), "notify", "lastSyncAt=set", "syncPhase=idle",
          foregroundSyncMark("finished")},
         SyncPhase::idle,
         true},
        {"a calendar store failure fails the run",
         [](SyncRig& test) {
             // With no calendar selected the run saves one of its own, and that is the call made
             // to fail.
             test.settings.setSelectedCalendarIDs({});
             test.eventStore->failNext(
                 platform::eventkit::StoreOperation::saveCalendar,
                 platform::eventkit::EventStoreError(platform::eventkit::EventStoreErrorCode::writeFailed));
         },
         false,
         true,
         false,
         {"foregroundSync begin",
          "lastSyncError=" + std::string(platform::eventkit::EventStoreError(
                                             platform::eventkit::EventStoreErrorCode::writeFailed)
                                             .what()),
          "syncPhase=failed", foregroundSyncMark("failed")},
         SyncPhase::failed,
         false},
        {"a cancelled member-ID fetch ends the run cancelled",
         {},
         true,
         true,
         true,
         {"syncPhase=syncing", "foregroundSync begin", "syncPhase=idle", foregroundSyncMark("cancelled")},
         SyncPhase::idle,
         false},
        {"a cloud run with nothing to carry finishes",
         knownMember,
         true,
         true,
         false,
         {foregroundSyncMark("cloudCommentChangesReuploaded count=0"), "notify", "lastSyncAt=set",
          "syncPhase=idle", foregroundSyncMark("finished")},
         SyncPhase::idle,
         true},
    };
    for (const Case& c : cases) {
        SyncRig test;
        // Rows without preparation hold an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.arrange)
            c.arrange(test);
        platform::CancellationToken token;
        // The token is cancelled before the run starts, yet the run still writes its syncing phase
        // and begin line before it ends.
        if (c.cancelled)
            token.cancel();
        test.sync(c.eligibilityFlag, c.withCloud, token);
        EXPECT_TRUE(test.journal->endsWith(c.tail)) << c.name << "\n"
                                                    << ::testing::PrintToString(test.journal->lines());
        EXPECT_EQ(test.settings.syncPhase().get(), c.phase) << c.name;
        // Idle alone does not mean success: the cancelled row ends idle too, and differs from a
        // finished one by its last line and an unset lastSyncAt.
        EXPECT_EQ(test.settings.lastSyncAt().get().has_value(), c.lastSyncAtSet) << c.name;
    }
}

// A cancellation the run did not ask for is a failure like any other.
TEST_F(SyncCoordinatorExitsTest, AFailedMemberIDFetchKeepsItsMessageAndStaysOffTheCloud) {
    for (const auto code : {CloudErrorCode::networkUnavailable, CloudErrorCode::operationCancelled}) {
        SyncRig rig;
        rig.cloud.faults().inject(
            Fault(CloudOperation::fetchUserRecordID, FaultKind::fail, 1, CloudError(code, "offline")));
        rig.sync(true);
        // The filter memberID also matches memberIDFetchFailed. As the whole list must be equal, a
        // cancelled or ownSettingsRelayed label would fail the check as an extra entry.
        EXPECT_EQ(rig.journal->labels({"memberID", "ownSettingsRelayed", "cancelled", "finished"}),
                  (std::vector<std::string>{"memberIDFetchFailed", "finished"}))
            << static_cast<int>(code);
        EXPECT_EQ(rig.settings.currentMemberID().get(), "local-user");
        // Stops the test when no error was kept, because the next check dereferences the optional.
        ASSERT_TRUE(rig.settings.lastSyncError().get());
        EXPECT_TRUE(rig.settings.lastSyncError().get()->starts_with("offline"))
            << *rig.settings.lastSyncError().get();
    }
}

TEST_F(SyncCoordinatorExitsTest, TheNextRunClearsAFailureAtItsStart) {
    settings.setSelectedCalendarIDs({});
    // Only the next save fails, so the second run gets past the same step with nothing else
    // changed in between.
    eventStore->failNext(
        platform::eventkit::StoreOperation::saveCalendar,
        platform::eventkit::EventStoreError(platform::eventkit::EventStoreErrorCode::writeFailed));
    sync();
    ASSERT_EQ(settings.syncPhase().get(), SyncPhase::failed);
    sync();
    EXPECT_EQ(settings.syncPhase().get(), SyncPhase::idle);
    EXPECT_EQ(settings.lastSyncError().get(), std::nullopt);
    // Nothing was selected between the runs, so the one ID comes from the second run's calendar
    // save.
    EXPECT_EQ(settings.selectedCalendarIDs().get().size(), 1u) << "the app's own calendar";
}

} // namespace
} // namespace tandri::test_support
