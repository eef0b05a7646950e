/*
 * Follows calendar events through the service that turns them into shared mirrors and local
 * shadows, and then into deletions. Events are first filtered by calendar and window; the
 * remaining ones become mirrors, whose content depends on visibility, and shadows, which record
 * the event as it was read. When a stored item's key is missing from the current keys, the service
 * makes tombstones and deleted copies and leaves the stored objects unchanged. The windows for
 * eligible events exclude their end, while the interval for deletions includes it.
 */
#include "Tandri/Calendar/EventMirrorService.h"

#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "Tandri/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using test_support::idsOf;
using test_support::mirror;
using test_support::shadow;
using test_support::sourceEvent;
using test_support::unixDate;

// Passed to makeMirrors for the stable keys, which may depend on the calendar day. A fixed zone
// keeps the results independent of the machine's settings.
const platform::Calendar utc(platform::TimeZone::gmt());
const std::set<std::string> homeOnly{"C1"};

// A window from 100 to 200 takes an event at 100 but not one at 200, so adjoining windows do not
// both claim it. No window list means no date test, while an empty list lets nothing through; the
// two must not be confused.
TEST(EventMirrorServiceTest, EligibleEventsAreOfSelectedCalendarsInsideHalfOpenWindows) {
    const EventMirrorService service;
    const CalendarSourceEvents events{sourceEvent("before", 99), sourceEvent("start", 100),
                                      sourceEvent("inside", 150), sourceEvent("end", 200),
                                      sourceEvent("other", 150, "C2")};
    const std::vector<platform::DateInterval> windows{{unixDate(100), unixDate(200)}};
    struct Case {
        const char* name;
        std::set<std::string> selected;
        std::optional<std::vector<platform::DateInterval>> windows;
        std::vector<std::string> eventIdentifiers;
    };
    const Case cases[] = {
        {"windows", homeOnly, windows, {"start", "inside"}},
        {"no windows: no date test", homeOnly, std::nullopt, {"before", "start", "inside", "end"}},
        {"an empty window list", homeOnly, std::vector<platform::DateInterval>{}, {}},
        {"nothing selected", {}, std::nullopt, {}},
        {"two calendars", {"C1", "C2"}, windows, {"start", "inside", "other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> identifiers;
        for (const CalendarSourceEvent& event : service.eligibleSourceEvents(events, c.selected, c.windows))
            identifiers.push_back(event.eventIdentifier);
        EXPECT_EQ(identifiers, c.eventIdentifiers);
    }
    // The occurrence start is tested, not the start.
    CalendarSourceEvent moved = sourceEvent("moved", 500);
    moved.occurrenceStartDate = unixDate(150);
    EXPECT_EQ(service.eligibleSourceEvents({moved}, homeOnly, windows).size(), 1u);
}

// Each level adds fields to the one before, and busyOnly replaces the title by a fixed word. A
// hidden event still gives a result here, with an empty title; it is makeMirrors that leaves such
// events out.
TEST(EventMirrorServiceTest, SharedContentByVisibility) {
    CalendarSourceEvent event = sourceEvent("E1", 0);
    event.location = "Clinic";
    event.notes = "Bring card";
    event.url = "https://example.com/x";
    const EventMirrorService service;
    EXPECT_EQ(service.sharedContent(event, EventVisibility::busyOnly), (SharedContent{"Busy", {}, {}, {}}));
    EXPECT_EQ(service.sharedContent(event, EventVisibility::titleAndLocation),
              (SharedContent{"Dentist", "Clinic", {}, {}}));
    EXPECT_EQ(service.sharedContent(event, EventVisibility::fullDetails),
              (SharedContent{"Dentist", "Clinic", "Bring card", "https://example.com/x"}));
    EXPECT_EQ(service.sharedContent(event, EventVisibility::hidden), (SharedContent{"", {}, {}, {}}));
    event.url.reset();
    EXPECT_EQ(service.sharedContent(event, EventVisibility::fullDetails).urlString, std::nullopt);
}

TEST(EventMirrorServiceTest, MirrorsCarryTheMappedKeyAndTheOccurrenceKeysStableKey) {
    CalendarSourceEvent moved = sourceEvent("E1", 7200);
    moved.externalIdentifier = "uid-1";
    moved.location = "Clinic";
    moved.isAllDay = true;
    const CalendarSourceEvent plain = sourceEvent("E2", 3600);
    // The map is looked up by the event's own key and supplies the key to use instead, in the form
    // that keysForRescheduledEvents returns.
    const OccurrenceKeyMap keyMap{{EventMirrorKeyPolicy::occurrenceKey(moved), "C1:E0:0"}};

    const EventMirrorService service;
    const auto mirrors = service.makeMirrors({moved, plain, sourceEvent("E3", 0, "C2")}, homeOnly, "_me",
                                             EventVisibility::busyOnly, std::nullopt, keyMap, utc);
    ASSERT_EQ(mirrors.size(), 2u);
    const EventMirror& first = *mirrors[0];
    // The inherited key goes into the id, the mirror key and the record name alike, so the moved
    // event goes on under its earlier record.
    EXPECT_EQ(first.id, "C1:E0:0");
    EXPECT_EQ(first.mirrorKey, "C1:E0:0");
    EXPECT_EQ(first.cloudKitRecordName, "C1:E0:0");
    // The stable key comes from the external identifier and not from the inherited key, so it
    // stays the same when the occurrence key changes.
    EXPECT_EQ(first.stableKey, "s1:" + EventMirrorKeyPolicy::nameHash("uid-1"));
    EXPECT_EQ(first.ownerMemberID, "_me");
    EXPECT_EQ(first.sourceCalendarID, "C1");
    EXPECT_EQ(first.sourceCalendarTitle, "Home");
    EXPECT_EQ(first.calendarColorHex, "#FF0000");
    EXPECT_EQ(first.occurrenceStartDate, moved.occurrenceStartDate);
    EXPECT_EQ(first.startDate, moved.startDate);
    EXPECT_EQ(first.endDate, moved.endDate);
    EXPECT_TRUE(first.isAllDay);
    EXPECT_EQ(first.timeZoneIdentifier, "Europe/Berlin");
    // The event has a title and a location, but busyOnly lets neither through. Its times are
    // copied whatever the visibility.
    EXPECT_EQ(first.title, "Busy");
    EXPECT_EQ(first.location, std::nullopt);
    EXPECT_EQ(first.visibilityRawValue, "busyOnly");
    EXPECT_EQ(first.deletedAt, std::nullopt);
    // The new mirror belongs to no model context yet; making it does not store it.
    EXPECT_FALSE(first.modelState.hasContext());
    // Without a name the stable key is the empty text, not absent.
    EXPECT_EQ(mirrors[1]->id, EventMirrorKeyPolicy::occurrenceKey(plain));
    EXPECT_EQ(mirrors[1]->stableKey, "");

    EXPECT_TRUE(service.makeMirrors({moved}, homeOnly, "_me", EventVisibility::hidden, std::nullopt, {}, utc)
                    .empty());
}

// Both events carry the external identifier uid. If the one at 900 counted, the name would be
// repeated in the batch and the calendar title would enter the hash. Filtering has to come before
// the stable keys are made.
TEST(EventMirrorServiceTest, StableKeysComeFromTheEligibleBatchOnly) {
    CalendarSourceEvent home = sourceEvent("E1", 100);
    home.externalIdentifier = "uid";
    CalendarSourceEvent outside = sourceEvent("E2", 900);
    outside.externalIdentifier = "uid";
    const std::vector<platform::DateInterval> windows{{unixDate(0), unixDate(500)}};
    const auto mirrors = EventMirrorService().makeMirrors({home, outside}, homeOnly, "_me",
                                                          EventVisibility::fullDetails, windows, {}, utc);
    ASSERT_EQ(mirrors.size(), 1u);
    EXPECT_EQ(mirrors[0]->stableKey, "s1:" + EventMirrorKeyPolicy::nameHash("uid"));
}

// The first two events have the same occurrence key, C1:E1:0, and the stable keys are looked up by
// that key. The later event's entry replaces the earlier one, so both mirrors get the key of
// ext-b, yet neither mirror is dropped.
TEST(EventMirrorServiceTest, MirrorsSharingAnOccurrenceKeyTakeTheLaterOnesStableKey) {
    CalendarSourceEvent first = sourceEvent("E1", 0);
    first.externalIdentifier = "ext-a";
    CalendarSourceEvent second = sourceEvent("E1", 0);
    second.externalIdentifier = "ext-b";
    const auto mirrors =
        EventMirrorService().makeMirrors({first, second, sourceEvent("E2", 0)}, homeOnly, "_me",
                                         EventVisibility::fullDetails, std::nullopt, {}, utc);
    ASSERT_EQ(mirrors.size(), 3u);
    EXPECT_EQ(mirrors[0]->stableKey, "s1:" + EventMirrorKeyPolicy::nameHash("ext-b"));
    EXPECT_EQ(mirrors[1]->stableKey, "s1:" + EventMirrorKeyPolicy::nameHash("ext-b"));
    EXPECT_EQ(mirrors[2]->stableKey, "");
}

TEST(EventMirrorServiceTest, ShadowsIgnoreVisibilityAndKeepEveryOccurrence) {
    const CalendarSourceEvent event = sourceEvent("E1", 100);
    const OccurrenceKeyMap keyMap{{EventMirrorKeyPolicy::occurrenceKey(event), "C1:E0:0"}};
    // The same event is passed twice and gives two shadows: nothing is merged, even when the ids
    // are equal.
    const auto shadows = EventMirrorService().makeShadows({event, event, sourceEvent("E3", 0, "C2")},
                                                          homeOnly, unixDate(5), std::nullopt, keyMap);
    ASSERT_EQ(shadows.size(), 2u);
    for (const auto& made : shadows) {
        EXPECT_EQ(made->id, "C1:E0:0");
        EXPECT_EQ(made->cloudKitRecordName, "C1:E0:0");
        // The id is inherited, but the identifier, start and fingerprint are the event's own. This
        // is what lets a later read recognise the occurrence and keep the inherited key.
        EXPECT_EQ(made->localEventIdentifier, "E1");
        EXPECT_EQ(made->calendarIdentifier, "C1");
        EXPECT_EQ(made->occurrenceStartDate, unixDate(100));
        EXPECT_EQ(made->fingerprint, EventMirrorKeyPolicy::fingerprint(event));
        EXPECT_EQ(made->lastUploadedAt, unixDate(5));
        EXPECT_FALSE(made->isTombstone);
    }
}

TEST(EventMirrorServiceTest, LiveMirrorsOutsideWindowsAreTheStoredObjects) {
    const auto inside = mirror("in", 150);
    const auto outside = mirror("out", 250);
    const auto deleted = mirror("gone", 250);
    deleted->deletedAt = unixDate(0);
    const EventMirrorService service;
    const auto found =
        service.liveMirrorsOutsideWindows({inside, outside, deleted}, {{unixDate(100), unixDate(200)}});
    ASSERT_EQ(found.size(), 1u);
    // Comparing the pointers shows that the stored object itself is returned, not a copy, so a
    // change made through it would reach the stored mirror.
    EXPECT_EQ(found[0], outside);
    // With no windows, nothing is inside one, so both live mirrors are returned. The deleted one
    // is left out in either case.
    EXPECT_EQ(service.liveMirrorsOutsideWindows({inside, outside, deleted}, {}).size(), 2u);
}

// A missing key proves that an event has vanished only if its calendar and date were part of the
// read. The shadow at 201 and the one in C2 were not looked at, so they get no tombstone.
TEST(EventMirrorServiceTest, TombstonesOnlyForVanishedShadowsThatWereRead) {
    const auto current = shadow("current", "E1", 150);
    const auto vanished = shadow("vanished", "E2", 150);
    vanished->lastUploadedAt = unixDate(7);
    // Unlike the eligible windows, the interval read includes its end, so a shadow at exactly 200
    // is covered.
    const auto atEnd = shadow("at-end", "E3", 200);
    const auto after = shadow("after", "E4", 201);
    const auto already = shadow("already", "E5", 150);
    already->isTombstone = true;
    const auto unselected = shadow("unselected", "E6", 150, "", "C2");
    const EventMirrorService::StoredShadows stored{current, vanished, atEnd, after, already, unselected};
    const platform::DateInterval read{unixDate(100), unixDate(200)};
    const EventMirrorService service;

    const auto tombstones = service.makeShadowTombstones({"current"}, stored, homeOnly, read);
    EXPECT_EQ(idsOf(tombstones), (std::vector<std::string>{"vanished", "at-end"}));
    EXPECT_TRUE(tombstones[0]->isTombstone);
    EXPECT_EQ(tombstones[0]->lastUploadedAt, unixDate(7));
    EXPECT_EQ(tombstones[0]->localEventIdentifier, "E2");
    // The tombstone is a copy; the shadow it was made from stays live until the caller stores the
    // change.
    EXPECT_FALSE(vanished->isTombstone);

    // Absent limits mean that everything was read, so the late and the unselected shadow are now
    // included. An empty calendar set is the opposite and yields nothing.
    EXPECT_EQ(idsOf(service.makeShadowTombstones({"current"}, stored, std::nullopt, std::nullopt)),
              (std::vector<std::string>{"vanished", "at-end", "after", "unselected"}));
    EXPECT_TRUE(service.makeShadowTombstones({}, stored, std::set<std::string>{}, std::nullopt).empty());
}

// Covers both ways to a deleted mirror: from a shadow's tombstone, and from a mirror whose event
// is no longer read. Both return copies with the deletion date set.
TEST(EventMirrorServiceTest, DeletedCopies) {
    const EventMirrorService service;
    const auto named = mirror("K1", 150);
    named->cloudKitRecordName = "record-1";
    named->stableKey = "s1:x";
    const auto unnamed = mirror("K2", 150);
    unnamed->cloudKitRecordName.reset();
    // Shares K1 with the first mirror. The record name expected below is record-1, so the first
    // mirror in the list is the one used.
    const auto later = mirror("K1", 150);
    later->cloudKitRecordName = "record-later";

    const auto tombstoneA = shadow("K1", "E1", 150);
    tombstoneA->cloudKitRecordName = "tomb-1";
    const auto tombstoneB = shadow("K2", "E2", 150);
    tombstoneB->cloudKitRecordName = "tomb-2";
    const auto tombstoneC = shadow("K3", "E3", 150);
    const auto forTombstones = service.deletedMirrorsForTombstones({tombstoneA, tombstoneB, tombstoneC},
                                                                   {named, unnamed, later}, unixDate(9));
    // K3 has a tombstone but no mirror, so there is nothing to mark as deleted.
    ASSERT_EQ(forTombstones.size(), 2u);
    EXPECT_EQ(forTombstones[0]->cloudKitRecordName, "record-1");
    EXPECT_EQ(forTombstones[0]->stableKey, "s1:x");
    EXPECT_EQ(forTombstones[0]->deletedAt, unixDate(9));
    // The mirror for K2 has no record name, so the tombstone's name is used. For K1 the mirror's
    // own name takes precedence over tomb-1.
    EXPECT_EQ(forTombstones[1]->cloudKitRecordName, "tomb-2");
    EXPECT_EQ(named->deletedAt, std::nullopt);

    const auto gone = mirror("K5", 150);
    const auto atEnd = mirror("K6", 200);
    const auto after = mirror("K7", 201);
    const auto other = mirror("K8", 150, "C2");
    const auto deleted = mirror("K9", 150);
    deleted->deletedAt = unixDate(1);
    const auto vanished =
        service.deletedMirrorsForVanishedEvents({"K1"}, {named, unnamed, gone, atEnd, after, other, deleted},
                                                homeOnly, {unixDate(100), unixDate(200)}, unixDate(9));
    // K1 is current, K7 lies after the interval, K8 is in an unselected calendar and K9 is already
    // deleted. K6 starts exactly at the end and is included.
    EXPECT_EQ(idsOf(vanished), (std::vector<std::string>{"K2", "K5", "K6"}));
    // There is no tombstone to borrow a name from on this path, so a missing record name stays
    // missing.
    EXPECT_EQ(vanished[0]->cloudKitRecordName, std::nullopt);
    EXPECT_EQ(vanished[1]->deletedAt, unixDate(9));
    EXPECT_TRUE(
        service.deletedMirrorsForVanishedEvents({}, {gone}, {}, {unixDate(100), unixDate(200)}, unixDate(9))
            .empty());
}

} // namespace
} // namespace tandri
