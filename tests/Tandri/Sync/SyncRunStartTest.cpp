/*
 * Drives the opening stretch of a sync run: eligibility, member identity, the relay of own
 * settings, the pairing day, the calendar selection and the date range of local events. Each test
 * seeds settings, events or faults first and then syncs, because the run acts on what it finds at
 * that moment. Results are read back from the journal's lines, the settings and the stored
 * mirrors. The table test builds a rig for each case, while the other tests work on the fixture's
 * own members.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::cloudkit::CloudError;
using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;

class SyncRunStartTest : public SyncRunFixture {};

// The roads through eligibility, identity and the relay: what each asks of the cloud and where it ends.
TEST_F(SyncRunStartTest, IdentityAndRelayPaths) {
    struct Case {
        const char* name;
        bool sharingEnabled;
        bool eligibilityFlag;
        bool withCloud;
        std::string memberID;
        bool fetchFails;
        // The whole filtered sequence, in order, so an extra step fails the case just as a missing
        // one does.
        std::vector<std::string> labels;
        std::string memberIDAfter;
    };
    // The first two cases differ only in the member ID: "_alice" gets the relay and "local-user"
    // does not, though neither run is eligible. The relay therefore hangs on a known member and on
    // sharing, not on eligibility. A failed member fetch leaves "local-user" in place, and the run
    // is then skipped as unpaired although its flag was true.
    const Case cases[] = {
        {"not eligible, still relayed",
         true,
         false,
         true,
         "_alice",
         false,
         {"ownSettingsRelayed ok=true", "cloudSyncSkippedUnpaired", "finished"},
         "_alice"},
        {"not eligible before the member is known",
         true,
         false,
         true,
         "local-user",
         false,
         {"cloudSyncSkippedUnpaired", "finished"},
         "local-user"},
        {"sharing off: no relay", false, true, true, "_alice", false, {"finished"}, "_alice"},
        {"eligible without a cloud service",
         true,
         true,
         false,
         "local-user",
         false,
         {"finishedWithoutCloudKit"},
         "local-user"},
        {"eligible, member known",
         true,
         true,
         true,
         "_alice",
         false,
         {"ownSettingsRelayed ok=true", "cloudOwnMirrorsFetched count=0", "finished"},
         "_alice"},
        {"eligible, member fetched",
         true,
         true,
         true,
         "local-user",
         false,
         {"memberIDFetched", "ownSettingsRelayed ok=true", "cloudOwnMirrorsFetched count=0", "finished"},
         "_alice"},
        {"eligible, member fetch fails",
         true,
         true,
         true,
         "local-user",
         true,
         {"memberIDFetchFailed", "cloudSyncSkippedUnpaired", "finished"},
         "local-user"},
    };
    // These match by the start of a label: "memberID" catches both the fetched and the failed
    // line, and "finished" also catches "finishedWithoutCloudKit".
    const std::vector<std::string> prefixes = {"memberID", "ownSettingsRelayed", "cloudOwnMirrorsFetched",
                                               "cloudSyncSkipped", "finished"};
    for (const Case& c : cases) {
        // A new rig per case keeps the journal, the member ID and an injected fault from reaching
        // the next case.
        SyncRig rig;
        rig.settings.setICloudSharingEnabled(c.sharingEnabled);
        rig.settings.setCurrentMemberID(c.memberID);
        if (c.fetchFails)
            rig.cloud.faults().inject(Fault(CloudOperation::fetchUserRecordID, FaultKind::fail, 1,
                                            CloudError(CloudErrorCode::networkUnavailable)));
        rig.sync(c.eligibilityFlag, c.withCloud);
        EXPECT_EQ(rig.journal->labels(prefixes), c.labels) << c.name;
        EXPECT_EQ(rig.settings.currentMemberID().get(), c.memberIDAfter) << c.name;
        // Checked in the defaults as well as in the settings, so a fetched ID held only in memory
        // would fail.
        EXPECT_EQ(rig.defaults->stringForKey("currentMemberID"), c.memberIDAfter) << c.name;
    }
}

TEST_F(SyncRunStartTest, BlankPairingStateRecordsAPairingDayWithoutMakingTheRunEligible) {
    // Two spaces make an ID that is present but blank: enough to record today as the pairing day,
    // not enough to get past the unpaired check.
    settings.setPartnerShareOwnerID("  ");
    sync();
    EXPECT_EQ(settings.pairingDate().get(), calendar.startOfDay(clock->now()));
    EXPECT_TRUE(journal->hasLineStartingWith("foregroundSync cloudSyncSkippedUnpaired"));
}

TEST_F(SyncRunStartTest, WithoutPairingStateTheRangeStartsTodayAndNoDayIsRecorded) {
    // One event a day (86400 seconds) to either side of now. A range that starts today drops the
    // first, which leaves the count of 1 below.
    addEvent("Yesterday", clock->now().addingSeconds(-86400));
    addEvent("Tomorrow", clock->now().addingSeconds(86400));
    sync();
    EXPECT_EQ(settings.pairingDate().get(), std::nullopt);
    // The space after the 1 matters: without it the prefix would also accept counts such as 10 or
    // 12.
    EXPECT_TRUE(journal->hasLineStartingWith("foregroundSync localEventsFetched count=1 "));
}

TEST_F(SyncRunStartTest, AnApprovedHistoryRequestWidensTheRangeBeforeThePairingDay) {
    settings.setCurrentMemberID("_alice");
    settings.setPairingDate(calendar.startOfDay(clock->now()));
    // The request covers the days from 40 to 20 before now. The two events lie 39 and 41 days
    // back, so both precede the pairing day and only the first is inside the request.
    const Date requestStart = clock->now().addingSeconds(-40 * 86400);
    context().insert(std::make_shared<CalendarAccessRequest>(
        CalendarAccessRequest{.id = "r1",
                              .requesterMemberID = "_bob",
                              .ownerMemberID = "_alice",
                              .requestedStartDate = requestStart,
                              .requestedEndDate = requestStart.addingSeconds(20 * 86400),
                              .statusRawValue = "approved",
                              .sourceRawValue = "privateOwnerZone"}));
    context().save();
    addEvent("In the approved range", requestStart.addingSeconds(86400));
    addEvent("Before it", requestStart.addingSeconds(-86400));
    sync();
    EXPECT_TRUE(journal->hasLineStartingWith("foregroundSync localEventsFetched count=1 "));
    const auto mirrors = stored<EventMirror>();
    ASSERT_EQ(mirrors.size(), 1u);
    // A count of 1 would also fit if the wrong event had been kept, so the title settles which one
    // it was.
    EXPECT_EQ(mirrors[0]->title, "In the approved range");
}

TEST_F(SyncRunStartTest, AnEmptySelectionTakesTheAppsOwnCalendar) {
    const auto kovalt = eventStore->addCalendar(calendarNamed("kovalt"));
    settings.setSelectedCalendarIDs({});
    const auto stampBefore = settings.calendarSelectionUpdatedAt().get();
    sync();
    EXPECT_EQ(settings.selectedCalendarIDs().get(), std::set<std::string>{kovalt.calendarIdentifier});
    // A selection made by the run itself leaves the stamp as it was; only the set of calendars
    // changes.
    EXPECT_EQ(settings.calendarSelectionUpdatedAt().get(), stampBefore);
    EXPECT_TRUE(journal->hasLineStartingWith("foregroundSync calendarSelectionReady selected=1 "));
}

// The relay takes no token; the run tests it as soon as the relay returns.
TEST_F(SyncRunStartTest, ARunCancelledDuringTheRelayEndsRightAfterIt) {
    process.isMacBuild = true;
    settings.setCurrentMemberID("_alice");
    platform::CancellationToken token;
    // The observer is the hook into the middle of the relay: the heartbeat setting is written
    // there, and that write cancels the token. The token is declared first, so it outlives the
    // observer that refers to it.
    const auto cancelOnHeartbeat =
        settings.macUploadsOwnEventsAt().observe([&](const auto&) { token.cancel(); });
    sync(false, true, token);
    // The relay still completes with ok=true. The missing calendarSelectionReady shows that the
    // run went no further.
    EXPECT_EQ(journal->labels({"ownSettingsRelayed", "calendarSelectionReady", "cancelled"}),
              (std::vector<std::string>{"ownSettingsRelayed ok=true", "cancelled"}));
    // A cancelled run must also bring the phase back to idle.
    EXPECT_EQ(settings.syncPhase().get(), SyncPhase::idle);
}

} // namespace
} // namespace tandri::test_support
