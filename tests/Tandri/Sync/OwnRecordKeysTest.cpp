/*
 * Checks how a sync run settles the record names of the user's own events: what it asks the cloud,
 * whose record it adopts, and what it hands on to the planning. The first two tests go through the
 * rig's whole sync and judge it by journal lines and stored mirrors. The last two build a SyncRun
 * by hand and stop after the key step, calling takeRunStart, startSyncRun and resolveOwnRecordKeys
 * in that order, since the key step works on the start's result. Each table row gets a fresh rig,
 * so no journal line or stored row carries over.
 */
#include "Tandri/Sync/OwnRecordKeys.h"

#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

// In seconds, the unit addingSeconds takes.
constexpr double day = 86400;

// Leaves a saved shadow that carries a record name and an upload time, so the phone counts as past
// its first upload without a sync having run.
void insertUploadedShadow(SyncRig& rig, const std::string& id) {
    rig.context().insert(std::make_shared<LocalEventShadow>(
        LocalEventShadow{.id = id,
                         .calendarIdentifier = rig.home.calendarIdentifier,
                         .occurrenceStartDate = rig.clock->now().addingSeconds(5 * day),
                         .cloudKitRecordName = id,
                         .lastUploadedAt = rig.clock->now()}));
    rig.context().save();
}

// When a run reads the own zone whole, when it only looks events up by stable
// key, and when it asks the cloud nothing.
TEST(OwnRecordKeysTest, WhenTheOwnZoneIsReadOrLookedUp) {
    // The four flags arrange the rig and the last sync. reads holds the whole journal lines
    // expected, and an empty list means that neither kind of read took place.
    struct Case {
        const char* name;
        bool onMac;
        bool uploadedBefore;
        bool macRecentlyUploading;
        bool eligibilityFlag;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"a phone before its first upload", false, false, false, true, {"cloudOwnMirrorsFetched count=0"}},
        {"a phone after it, nothing vanished", false, true, false, true, {}},
        {"a phone while a Mac of the user began uploading",
         false,
         true,
         true,
         true,
         {"cloudOwnMirrorsLookedUp keys=1 found=0"}},
        {"a Mac, in every run", true, true, false, true, {"cloudOwnMirrorsFetched count=0"}},
        {"a run that may not use the cloud", false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SyncRig rig;
        rig.process.isMacBuild = c.onMac;
        rig.settings.setCurrentMemberID("_alice");
        // Forty-four days back must still count as recent, because this row expects a look-up by
        // key.
        if (c.macRecentlyUploading)
            rig.settings.setMacUploadsOwnEventsAt(rig.clock->now().addingSeconds(-44 * day));
        rig.addEvent("Dentist", rig.clock->now().addingSeconds(day));
        if (c.uploadedBefore) {
            // The first sync makes the shadow of Dentist. The upload time is then set by hand, so
            // the next sync finds it uploaded whatever the first one reached.
            rig.sync();
            for (const auto& shadow : rig.stored<LocalEventShadow>())
                shadow->lastUploadedAt = rig.clock->now();
            rig.context().save();
        }
        // Added after the stamping, so this event alone has no upload time. That is why the
        // look-up asks for keys=1 and not 2, and it finds 0 because nothing here wrote a Mac's
        // record.
        if (c.macRecentlyUploading)
            rig.addEvent("Not uploaded yet", rig.clock->now().addingSeconds(2 * day));
        rig.sync(c.eligibilityFlag);
        // Both labels are asked for together, so a run that read the zone whole where it should
        // look up, or did both, fails too.
        EXPECT_EQ(rig.journal->labels({"cloudOwnMirrorsFetched", "cloudOwnMirrorsLookedUp"}), c.reads)
            << c.name;
    }
}

// The phone finds the record a Mac of the user wrote for the same event and
// writes under its name, so the partner sees the event once.
TEST(OwnRecordKeysTest, APhoneAdoptsTheRecordAMacWroteForItsEvent) {
    SyncRig rig;
    rig.settings.setCurrentMemberID("_alice");
    rig.settings.setMacUploadsOwnEventsAt(rig.clock->now().addingSeconds(-day));
    // No calendar event stands behind this row: it lies five days ahead, inside the 30 days read
    // below, and that read must find Dentist alone.
    insertUploadedShadow(rig, "uploaded-elsewhere");
    rig.addEvent("Dentist", rig.clock->now().addingSeconds(day));
    // The keys below are worked out from the event as the calendar returns it, so it is read back
    // first. The assert guards the use of events[0].
    const auto read = rig.calendarAccess->sourceEventsForCalendarIDs(
        rig.clock->now(), rig.clock->now().addingSeconds(30 * day), {rig.home.calendarIdentifier});
    ASSERT_EQ(read.events.size(), 1u);
    const std::string occurrenceKey = EventMirrorKeyPolicy::occurrenceKey(read.events[0]);
    // Id, mirror key and source calendar are ones the phone would not choose itself. The stable
    // key is computed from the phone's own read, so it equals the one the run works out for
    // Dentist and ties the two together.
    auto macMirror = std::make_shared<EventMirror>(EventMirror{
        .id = "mac:elsewhere",
        .ownerMemberID = "_alice",
        .mirrorKey = "mac:elsewhere",
        .sourceCalendarID = "mac-calendar",
        .occurrenceStartDate = read.events[0].occurrenceStartDate,
        .title = "Dentist",
        .stableKey = EventMirrorKeyPolicy::stableKeys(read.events, rig.calendar).at(occurrenceKey)});
    rig.service->ensureShareRoot("_alice");
    // The rig's own service plays the Mac. The record has to be in the cloud before the run
    // starts, or there would be nothing to adopt.
    rig.service->saveMirrorsForSync({macMirror});

    rig.sync(true);
    EXPECT_TRUE(rig.journal->contains("foregroundSync own records adopted=1 held=0"));
    std::vector<std::string> ownKeys;
    for (const auto& mirror : rig.stored<EventMirror>())
        ownKeys.push_back(mirror->mirrorKey);
    // One mirror under the Mac's key is the whole point: a phone that wrote under a name of its
    // own would leave another key here, or a second one.
    EXPECT_EQ(ownKeys, std::vector<std::string>{"mac:elsewhere"});
}

// The planning of the same run finds the stable keys the key step made, so
// it does not name every event again.
TEST(OwnRecordKeysTest, TheRunsPlanningFindsTheStableKeysOfItsBatch) {
    SyncRig rig;
    rig.settings.setCurrentMemberID("_alice");
    rig.addEvent("Dentist", rig.clock->now().addingSeconds(day));
    const SyncDevice device{rig.clock, rig.calendar, {"en-US"}, rig.process};
    SyncRun run({*rig.calendarAccess, rig.mirrorService, nullptr, rig.notifications, device}, rig.context(),
                rig.settings, platform::CancellationToken::none());
    run.takeRunStart();
    const SyncRunStart start = startSyncRun(run, false);
    const OwnRecordKeys keys = resolveOwnRecordKeys(run, start);
    // A reference into start, not a copy, because the look-up below names the batch by the address
    // of its list.
    const auto& events = start.localEvents.events;
    ASSERT_EQ(events.size(), 1u);
    // The batch is described by the list's address and length, the selected calendars, the sharing
    // windows and the time zone.
    const OccurrenceKeyMap* found =
        keys.stableKeysFor({&events, events.size(), rig.settings.selectedCalendarIDs().get(),
                            start.sharingWindows, rig.calendar.timeZone().identifier()});
    ASSERT_NE(found, nullptr);
    // Comparing with keys computed afresh also catches a map that was found but belongs to other
    // events.
    EXPECT_EQ(*found, EventMirrorKeyPolicy::stableKeys(events, rig.calendar));
}

// The lists the planning works on hold every stored row but those of the
// own mirrors outside every window, which the run removes or deletes apart:
// the planning would take such a row for an event vanished.
TEST(OwnRecordKeysTest, TheWorkingListsLeaveOutTheHardDeletesRows) {
    struct Case {
        const char* name;
        std::vector<std::string> outside;
    };
    const Case cases[] = {
        {"none outside the windows", {}}, {"one outside", {"old-a"}}, {"two outside", {"old-a", "old-b"}}};
    for (const Case& c : cases) {
        SyncRig rig;
        rig.settings.setCurrentMemberID("_alice");
        // Mirror and shadow share one key and one start, so a key can be followed through both
        // working lists.
        const auto store = [&](const std::string& key, platform::Date start) {
            rig.context().insert(
                std::make_shared<EventMirror>(EventMirror{.id = key,
                                                          .ownerMemberID = "_alice",
                                                          .mirrorKey = key,
                                                          .occurrenceStartDate = start,
                                                          .startDate = start,
                                                          .endDate = start.addingSeconds(3600)}));
            rig.context().insert(std::make_shared<LocalEventShadow>(LocalEventShadow{
                .id = key, .calendarIdentifier = rig.home.calendarIdentifier, .occurrenceStartDate = start}));
        };
        // Five days ahead lies inside the windows, 800 days back outside them all. No event is
        // added for either kind, so the window alone decides which rows leave the working lists.
        for (const std::string key : {"in-a", "in-b"})
            store(key, rig.clock->now().addingSeconds(5 * day));
        for (const std::string& key : c.outside)
            store(key, rig.clock->now().addingSeconds(-800 * day));
        rig.context().save();
        const SyncDevice device{rig.clock, rig.calendar, {"en-US"}, rig.process};
        SyncRun run({*rig.calendarAccess, rig.mirrorService, nullptr, rig.notifications, device},
                    rig.context(), rig.settings, platform::CancellationToken::none());
        run.takeRunStart();
        const SyncRunStart start = startSyncRun(run, false);
        const OwnRecordKeys keys = resolveOwnRecordKeys(run, start);
        // Sets, because the order of the rows is no part of the rule.
        std::set<std::string> hardDeletes, mirrors, shadows;
        for (const auto& mirror : keys.hardDeleteMirrors)
            hardDeletes.insert(mirror->mirrorKey);
        for (const auto& mirror : keys.workingMirrorsOf(start))
            mirrors.insert(mirror->mirrorKey);
        for (const auto& shadow : keys.workingShadowsOf(start))
            shadows.insert(shadow->id);
        // With old-a and old-b outside, the hard deletes are exactly those two, while both working
        // lists still hold in-a and in-b.
        EXPECT_EQ(hardDeletes, std::set<std::string>(c.outside.begin(), c.outside.end())) << c.name;
        EXPECT_EQ(mirrors, (std::set<std::string>{"in-a", "in-b"})) << c.name;
        EXPECT_EQ(shadows, (std::set<std::string>{"in-a", "in-b"})) << c.name;
    }
}

} // namespace
} // namespace tandri::test_support
