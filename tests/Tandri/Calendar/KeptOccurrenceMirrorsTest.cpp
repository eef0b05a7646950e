/*
 * Checks when mirrors and shadows built for calendar occurrences may be handed out again in a
 * later run. Each run is enclosed by beginRun and endRun, and the same kept object is passed to
 * the makers in between. Reuse is seen by comparing pointers, while correctness is seen by
 * comparing contents with objects made with a null kept object. The first test varies inputs and
 * kept objects one at a time, the second covers what is let go, and the third a batch that grows
 * during a run.
 */
#include "Tandri/Calendar/KeptOccurrenceMirrors.h"

#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Model/ModelSchema.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri {
namespace {

using test_support::sourceEvent;

const std::set<std::string> homeOnly{"C1"};

// The inputs of one run of makeMirrors and makeShadows over one event.
struct RunInputs {
    CalendarSourceEvent event = [] {
        CalendarSourceEvent made = sourceEvent("E1", 1740000000);
        made.location = "Clinic";
        made.notes = "Bring card";
        made.url = "https://example.com/x";
        return made;
    }();
    // Both makers are given this map, so a change to it must renew the mirror and the shadow
    // alike.
    OccurrenceKeyMap keyMap;
    std::string stableKey = "s1:stable";
    std::string owner = "_owner";
    EventVisibility visibility = EventVisibility::fullDetails;

    std::string occurrenceKey() const { return EventMirrorKeyPolicy::occurrenceKey(event); }
    // The stable key is filed under the occurrence key worked out at the time of the call, so it
    // still belongs to the event after a case has edited it. A null kept object means building
    // afresh. The result is null if no mirror is made.
    std::shared_ptr<EventMirror> mirror(KeptOccurrenceMirrors* kept) const {
        const auto made = EventMirrorService().makeMirrors({event}, homeOnly, owner, visibility, std::nullopt,
                                                           keyMap, {{occurrenceKey(), stableKey}}, kept);
        return made.empty() ? nullptr : made.front();
    }
    // Owner, visibility and stable key are not passed here, which is why changing them must leave
    // the kept shadow in use. Unlike mirror(), this relies on at least one shadow being made.
    std::shared_ptr<LocalEventShadow> shadow(KeptOccurrenceMirrors* kept) const {
        return EventMirrorService()
            .makeShadows({event}, homeOnly, std::nullopt, std::nullopt, keyMap, kept)
            .front();
    }
};

// Compares contents field by field, since a shadow built afresh is a different object and its
// pointer would not match.
bool sameShadow(const LocalEventShadow& a, const LocalEventShadow& b) {
    return a.id == b.id && a.localEventIdentifier == b.localEventIdentifier &&
           a.calendarIdentifier == b.calendarIdentifier && a.occurrenceStartDate == b.occurrenceStartDate &&
           a.fingerprint == b.fingerprint && a.cloudKitRecordName == b.cloudKitRecordName &&
           a.lastUploadedAt == b.lastUploadedAt && a.isTombstone == b.isTombstone;
}

// Each case changes one thing between two runs, an input or the kept object
// itself; the second run must then hand out a new object, as built afresh.
// Unchanged, it hands out the very objects of the first.
TEST(KeptOccurrenceMirrorsTest, AnOccurrenceGetsItsKeptObjectsOnlyWhileEverythingTheyWereMadeFromHolds) {
    using Change = std::function<void(RunInputs&, EventMirror&, LocalEventShadow&)>;
    struct Case {
        const char* name;
        Change change;
        bool newMirror, newShadow;
    };
    // Turns an edit of the event alone into the three-argument form the table stores.
    const auto event = [](auto edit) {
        return [edit](RunInputs& inputs, EventMirror&, LocalEventShadow&) { edit(inputs.event); };
    };
    // The two flags tell whether the second run must hand out a new mirror and a new shadow. They
    // differ where one object does not depend on the change: the recurrence flag renews the shadow
    // but not the mirror, and an edit to one kept object leaves the other in use.
    const Case cases[] = {
        {"nothing", [](RunInputs&, EventMirror&, LocalEventShadow&) {}, false, false},
        {"title", event([](CalendarSourceEvent& e) { e.title = "Doctor"; }), true, true},
        {"location", event([](CalendarSourceEvent& e) { e.location.reset(); }), true, true},
        {"notes", event([](CalendarSourceEvent& e) { e.notes = "Other"; }), true, true},
        {"url", event([](CalendarSourceEvent& e) { e.url = "https://example.com/y"; }), true, true},
        {"start", event([](CalendarSourceEvent& e) { e.startDate = e.startDate.addingSeconds(60); }), true,
         true},
        {"end", event([](CalendarSourceEvent& e) { e.endDate = e.endDate.addingSeconds(60); }), true, true},
        {"all day", event([](CalendarSourceEvent& e) { e.isAllDay = true; }), true, true},
        {"time zone", event([](CalendarSourceEvent& e) { e.timeZoneIdentifier = "UTC"; }), true, true},
        {"calendar title", event([](CalendarSourceEvent& e) { e.calendarTitle = "Work"; }), true, true},
        {"calendar colour", event([](CalendarSourceEvent& e) { e.calendarColorHex = "#00FF00"; }), true,
         true},
        {"recurrence flag", event([](CalendarSourceEvent& e) { e.isRecurring = true; }), false, true},
        {"key map",
         [](RunInputs& r, EventMirror&, LocalEventShadow&) { r.keyMap[r.occurrenceKey()] = "moved"; }, true,
         true},
        {"stable key", [](RunInputs& r, EventMirror&, LocalEventShadow&) { r.stableKey = "s1:other"; }, true,
         false},
        {"owner", [](RunInputs& r, EventMirror&, LocalEventShadow&) { r.owner = "_other"; }, true, false},
        {"visibility",
         [](RunInputs& r, EventMirror&, LocalEventShadow&) {
             r.visibility = EventVisibility::titleAndLocation;
         },
         true, false},
        {"kept mirror edited", [](RunInputs&, EventMirror& m, LocalEventShadow&) { m.title = "x"; }, true,
         false},
        {"kept mirror deleted",
         [](RunInputs&, EventMirror& m, LocalEventShadow&) { m.deletedAt = platform::Date::distantFuture(); },
         true, false},
        {"kept shadow stamped",
         [](RunInputs&, EventMirror&, LocalEventShadow& s) {
             s.lastUploadedAt = platform::Date::distantFuture();
         },
         false, true},
        {"kept shadow fingerprint",
         [](RunInputs&, EventMirror&, LocalEventShadow& s) { s.fingerprint = "f"; }, false, true},
        {"kept shadow tombstone", [](RunInputs&, EventMirror&, LocalEventShadow& s) { s.isTombstone = true; },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptOccurrenceMirrors kept;
        RunInputs inputs;
        kept.beginRun();
        // Held until the end of the case, so the old object stays alive and a new one cannot get
        // its address. Otherwise the pointer comparisons below could take a new object for the old
        // one.
        const auto firstMirror = inputs.mirror(&kept);
        const auto firstShadow = inputs.shadow(&kept);
        kept.endRun();
        // Between the runs the change gets the very objects the first run handed out, so a case
        // can edit what is being kept as well as the inputs.
        c.change(inputs, *firstMirror, *firstShadow);

        kept.beginRun();
        const auto mirror = inputs.mirror(&kept);
        const auto shadow = inputs.shadow(&kept);
        kept.endRun();
        EXPECT_EQ(mirror != firstMirror, c.newMirror);
        EXPECT_EQ(shadow != firstShadow, c.newShadow);
        // Whether reused or new, the result must equal one built from the changed inputs with
        // nothing kept. The ids can be compared because equal inputs give equal ids.
        const auto afresh = inputs.mirror(nullptr);
        EXPECT_TRUE(mirrorMatchesStoredMirror(*mirror, *afresh) && mirror->id == afresh->id);
        EXPECT_TRUE(sameShadow(*shadow, *inputs.shadow(nullptr)));
    }
}

TEST(KeptOccurrenceMirrorsTest, WhatARunDoesNotMeetOrAStoreTracksIsLetGo) {
    KeptOccurrenceMirrors kept;
    // The two start out equal; giving the second another event makes them two separate
    // occurrences.
    RunInputs first, second;
    second.event = sourceEvent("E2", 1740000000);
    kept.beginRun();
    const auto firstMirror = first.mirror(&kept);
    const auto secondMirror = second.mirror(&kept);
    kept.endRun();

    // The second event is left out of a run, so a later run builds it again.
    kept.beginRun();
    EXPECT_EQ(first.mirror(&kept), firstMirror);
    kept.endRun();
    EXPECT_EQ(kept.size(), 1u);
    kept.beginRun();
    // The run before did not meet this event, so its mirror was dropped. The test still holds the
    // old one, which keeps its address from being used again.
    EXPECT_NE(second.mirror(&kept), secondMirror);
    kept.endRun();

    // A kept mirror inserted into a store is a stored object now: never handed out again, nor held.
    auto container = makeModelContainer(true);
    kept.beginRun();
    // The run just before met the second event alone, so this mirror is built again here.
    const auto mirror = first.mirror(&kept);
    container->mainContext().insert(mirror);
    EXPECT_NE(first.mirror(&kept), mirror);
    // The mirror handed out now goes into the store as well, so when the run ends there is no
    // untracked mirror left to hold.
    container->mainContext().insert(first.mirror(&kept));
    kept.endRun();
    EXPECT_EQ(kept.size(), 0u);
}

// A batch grown after its run began: the run met only the events it held
// then, so the held walk over the places it met cannot serve, and every
// event is planned as afresh.
TEST(KeptOccurrenceMirrorsTest, ABatchGrownAfterItsRunBeganIsPlannedWhole) {
    CalendarSourceEvents events{sourceEvent("E1", 1740000000)};
    // Captures the events by reference, so a call made after the batch has grown plans the added
    // event too.
    const auto mirrorIDs = [&](KeptOccurrenceMirrors* kept) {
        std::vector<std::string> ids;
        for (const auto& mirror : EventMirrorService().makeMirrors(
                 events, homeOnly, "_owner", EventVisibility::fullDetails, std::nullopt, {}, {}, kept))
            ids.push_back(mirror->id);
        return ids;
    };
    const auto shadowIDs = [&](KeptOccurrenceMirrors* kept) {
        std::vector<std::string> ids;
        for (const auto& shadow :
             EventMirrorService().makeShadows(events, homeOnly, std::nullopt, std::nullopt, {}, kept))
            ids.push_back(shadow->id);
        return ids;
    };
    KeptOccurrenceMirrors kept;
    kept.beginRun(events);
    // The ids are not needed here; the call is made to fill the kept object, so that the next run
    // has something to reuse.
    mirrorIDs(&kept);
    shadowIDs(&kept);
    kept.endRun();

    kept.beginRun(events);
    // The order matters: the run has begun with one event, and the second arrives before anything
    // is planned.
    events.push_back(sourceEvent("E2", 1740003600));
    EXPECT_EQ(mirrorIDs(&kept), mirrorIDs(nullptr));
    EXPECT_EQ(shadowIDs(&kept), shadowIDs(nullptr));
    // Makes sure the comparisons above cover both events; they would also hold if each side left
    // the second one out.
    EXPECT_EQ(mirrorIDs(nullptr).size(), 2u);
    kept.endRun();
}

} // namespace
} // namespace tandri
