/*
 * Exercises the launch arguments that add, edit, delete and list comments on an event found by its
 * title. Adding looks in the selected calendars first and falls back to the mirrors in the store.
 * Editing and deleting work on stored mirrors, then run a sync and read the comment back, and
 * report success when that sync has completed and the change is still there. The failures are
 * produced by a held gate, a cloud fault and a table dropped in the middle of a sync.
 */
#include "Tandri/Probes/EventCommentProbes.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Persistence/ModelConfiguration.h"
#include "Platform/Sqlite/Connection.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Probes/CommentProbeSupport.h"
#include "Tandri/Probes/ProbeLines.h"
#include "Tandri/Sync/SyncPhase.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Probes/ProbeRig.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using Lines = std::vector<std::string>;

// Breaks the store's comment table while a sync runs, as a failing disk would.
class CommentTableBreaker final : public SyncNotificationStep {
public:
    // Takes the path of the store file and opens nothing yet; a connection is made when the break
    // happens.
    explicit CommentTableBreaker(std::filesystem::path storeFile) : storeFile_(std::move(storeFile)) {}
    void deliverLocalNotifications(platform::persistence::ModelContext&, SettingsStore&,
                                   platform::Date) noexcept override {
        // Uses a connection of its own to the same file, so the table vanishes underneath the
        // container that the sync and the read-back are using.
        if (armed)
            platform::sqlite::Connection(storeFile_.string()).execute("DROP TABLE \"EventComment\"");
        // Disarms after one delivery, so later syncs do not try to drop a table that is already
        // gone.
        armed = false;
    }
    bool armed = false;

private:
    std::filesystem::path storeFile_;
};

// Alice's "Walk" tomorrow in her selected calendar "Home", its mirror stored by a first sync; the store on
// disk.
struct EventCommentProbesTest : ::testing::Test, test_support::ProbeRig {
    // The container is replaced before the event is added and synced, so that the mirror lands in
    // the file that the breaker can open by path.
    EventCommentProbesTest() {
        container = std::make_shared<platform::persistence::ModelContainer>(
            modelSchema(), platform::persistence::ModelConfiguration{false, storeFile});
        walk = addEvent("Walk", clock->now().addingSeconds(86400));
        sync();
    }
    // Needs a stored mirror titled "Walk", which the constructor's sync provides; front() on an
    // empty list would be undefined.
    std::string walkMirrorID() { return persistedMirrorsTitled("Walk", stored<EventMirror>()).front()->id; }

    // Members are initialised in this order: the path first, then the breaker that takes it, then
    // the sync environment that uses the breaker. Moving one of them up would hand over an object
    // that does not exist yet.
    std::filesystem::path storeFile = directory.path() / "probe.store";
    platform::eventkit::Event walk;
    CommentTableBreaker breaker{storeFile};
    SyncEnvironment breakingSync{services, breaker, SyncDevice{clock, calendar, {"en-US"}, process}, gate};
};

TEST_F(EventCommentProbesTest, ACommentFindsItsEventByEveryRoute) {
    const std::string mirrorID = walkMirrorID();
    // The event is found in the calendar and its mirror is already stored, so the anchor and the
    // twin are the same id.
    EXPECT_EQ(run({"-KovaltAddEventComment", "own", "-KovaltEventCommentTitle", "Walk"}),
              Lines{"KovaltDiag addEventComment succeeded title=Walk anchor=" + mirrorID +
                    " via=own twin=" + mirrorID + " body=own"});

    // This event has not been synced, so it takes a comment through the calendar but has no stored
    // twin.
    addEvent("Run", clock->now().addingSeconds(3600));
    const Lines unsynced = run({"-KovaltAddEventComment", "soon", "-KovaltEventCommentTitle", "Run"});
    ASSERT_EQ(unsynced.size(), 1u);
    EXPECT_NE(unsynced.front().find(" via=own twin=none body=soon"), std::string::npos) << unsynced.front();

    // With pairing starting now, yesterday's event lies before the first sharing window. It is
    // found but refused, and the line says so instead of claiming that no such event exists.
    settings.setPairingDate(clock->now());
    addEvent("Yesterday", clock->now().addingSeconds(-86400));
    EXPECT_EQ(
        run({"-KovaltAddEventComment", "late", "-KovaltEventCommentTitle", "Yesterday"}),
        Lines{"KovaltDiag addEventComment failed: own event 'Yesterday' is outside the sharing windows"});

    // With no calendar selected, the calendar route finds nothing and the stored mirror answers
    // instead, now with its owner in the line.
    settings.setSelectedCalendarIDs({});
    EXPECT_EQ(run({"-KovaltAddEventComment", "stored", "-KovaltEventCommentTitle", "Walk"}),
              Lines{"KovaltDiag addEventComment succeeded title=Walk anchor=" + mirrorID +
                    " via=persisted owner=_alice body=stored"});
    // Occurrences count from 0 and there is a single "Walk", so number 1 is found by neither
    // route.
    EXPECT_EQ(run({"-KovaltAddEventComment", "x", "-KovaltEventCommentTitle", "Walk",
                   "-KovaltEventCommentOccurrence", "1"}),
              Lines{"KovaltDiag addEventComment failed: no event titled 'Walk' (EventKit or persisted)"});
    // The comments added by the two routes share one key, so they appear together on the same
    // event.
    EXPECT_EQ(
        run({"-KovaltProbeEventComments", "-KovaltEventCommentTitle", "Walk"}),
        Lines{"KovaltDiag eventComments title=Walk count=2 bodies=[own|stored] edited=[] key=" + mirrorID});
}

TEST_F(EventCommentProbesTest, EditAndDeleteReportWhatACompletedSyncLeftInTheStore) {
    const Lines walkTitle{"-KovaltEventCommentTitle", "Walk"};
    const auto with = [&walkTitle](Lines arguments) {
        arguments.insert(arguments.end(), walkTitle.begin(), walkTitle.end());
        return arguments;
    };
    run(with({"-KovaltAddEventComment", "first"}));
    // The new body is trimmed before it is stored, so " second " is reported as "second".
    EXPECT_EQ(
        run(with({"-KovaltEditEventComment", "first", "-KovaltEditEventCommentBody", " second "})),
        Lines{
            "KovaltDiag editEventComment succeeded title=Walk from=first to=second keptEditAfterSync=true"});
    // Replacing a body with the same text is refused, under the same message as an edit by someone
    // who is not the author.
    EXPECT_EQ(run(with({"-KovaltEditEventComment", "second", "-KovaltEditEventCommentBody", "second"})),
              Lines{"KovaltDiag editEventComment failed: not the author of 'second' or nothing to change"});
    EXPECT_EQ(run(with({"-KovaltProbeEventComments"})),
              Lines{"KovaltDiag eventComments title=Walk count=1 bodies=[second] edited=[second] key=" +
                    walkMirrorID()});
    EXPECT_EQ(
        run(with({"-KovaltDeleteEventComment", "second"})),
        Lines{"KovaltDiag deleteEventComment succeeded title=Walk body=second stillDeletedAfterSync=true"});
    // A deleted comment no longer counts as live, so a second deletion finds nothing to remove.
    EXPECT_EQ(run(with({"-KovaltDeleteEventComment", "second"})),
              Lines{"KovaltDiag deleteEventComment failed: no live comment 'second' on 'Walk'"});
    // Without a title argument the probes use the seeded event's default title, which has no
    // mirror in this store.
    EXPECT_EQ(
        run({"-KovaltDeleteEventComment", "second"}),
        Lines{"KovaltDiag deleteEventComment failed: no persisted mirror titled 'Kovalt E2E Smoke Test'"});
}

// A title or body typed in its composed form finds the same text stored decomposed.
TEST_F(EventCommentProbesTest, TitlesAndBodiesMatchAsCanonicallyEqualTexts) {
    const std::string decomposedTitle = "Cafe\u0301 Date", composedTitle = "Caf\u00e9 Date";
    // The event is saved with e and a combining accent, while the arguments below carry the single
    // composed letter. The two differ byte by byte, so a plain string comparison would miss the
    // event.
    addEvent(decomposedTitle, clock->now().addingSeconds(7200));
    sync();
    const Lines title{"-KovaltEventCommentTitle", composedTitle};
    const auto with = [&title](Lines arguments) {
        arguments.insert(arguments.end(), title.begin(), title.end());
        return arguments;
    };
    const Lines added = run(with({"-KovaltAddEventComment", "re\u0301sume\u0301"}));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(added.front().starts_with("KovaltDiag addEventComment succeeded")) << added.front();

    settings.setSelectedCalendarIDs({}); // from the stored mirror now, not the calendar
    const Lines viaStore = run(with({"-KovaltAddEventComment", "second"}));
    ASSERT_EQ(viaStore.size(), 1u);
    EXPECT_NE(viaStore.front().find(" via=persisted "), std::string::npos) << viaStore.front();

    // The body was typed decomposed when added and is given composed here, so bodies are compared
    // in the same way as titles.
    const Lines deleted = run(with({"-KovaltDeleteEventComment", "r\u00e9sum\u00e9"}));
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_TRUE(deleted.front().starts_with("KovaltDiag deleteEventComment succeeded")) << deleted.front();
}

TEST_F(EventCommentProbesTest, AReadBackThatNoCompletedSyncConfirmsIsAFailure) {
    run({"-KovaltAddEventComment", "a", "-KovaltEventCommentTitle", "Walk"});
    run({"-KovaltAddEventComment", "b", "-KovaltEventCommentTitle", "Walk"});

    // The gate held by another sync: nothing confirms the edit.
    {
        // Holds the gate until the end of this block. It has to be released there, or the syncs in
        // the later parts could not run either.
        const auto running = gate.tryAcquire();
        EXPECT_EQ(run({"-KovaltEditEventComment", "a", "-KovaltEditEventCommentBody", "a2",
                       "-KovaltEventCommentTitle", "Walk"}),
                  Lines{"KovaltDiag editEventComment failed: sync did not run"});
    }
    // A cloud fault during the sync after the upload, with the cloud steps in the sync.
    settings.setICloudSharingEnabled(true);
    settings.setHasStartedPairing(true);
    // Ten failures, not one, so that a repeated fetch within the same sync cannot succeed.
    cloud.faults().inject(
        cloudkit::Fault(cloudkit::CloudOperation::fetchAllRecordZones, cloudkit::FaultKind::fail, 10,
                        cloudtest::cloudError(cloudkit::CloudErrorCode::permissionFailure, "no")));
    const Lines failedSync = run({"-KovaltDeleteEventComment", "b", "-KovaltEventCommentTitle", "Walk"});
    ASSERT_EQ(failedSync.size(), 1u);
    // The failure line repeats the sync's stored error, put through the same text helper that the
    // probe lines use.
    EXPECT_EQ(failedSync.front(), "KovaltDiag deleteEventComment failed: " +
                                      probeValueText(settings.lastSyncError().get().value_or("?")));
    EXPECT_EQ(settings.syncPhase().get(), SyncPhase::failed);
    // Faults may be left over from the ten, and they would fail the next sync for the wrong
    // reason.
    cloud.faults().clear();

    // The store cannot be read back.
    breaker.armed = true;
    // The same rig with one part changed: the sync environment whose notification step is the
    // breaker.
    LaunchArgumentProbeContext breaking{
        breakingSync,       settings,
        context(),          *defaults,
        notificationCenter, [this]() -> IncomingShareEnvironment& { return incomingShareEnvironment(); }};
    // This call bypasses run(), so the console is cleared by hand to keep the earlier messages out
    // of the lines read below.
    console->clear();
    // Names the comment "a2", the text typed in the first part, so it relies on that edit having
    // been kept although no sync confirmed it.
    runLaunchArgumentProbes(breaking, {"-KovaltEditEventComment", "a2", "-KovaltEditEventCommentBody", "a3",
                                       "-KovaltEventCommentTitle", "Walk"});
    const auto lines = console->messages(platform::consoleCategory);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().starts_with("KovaltDiag editEventComment failed: ")) << lines.front();
    // When the comment cannot be read back, the line must not give a verdict on whether the edit
    // was kept, neither true nor false.
    EXPECT_EQ(lines.front().find("keptEditAfterSync"), std::string::npos);
}

} // namespace
} // namespace tandri
