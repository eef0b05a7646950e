/*
 * Checks the way from calendar events to display mirrors and back to stored ones. Display mirrors
 * are built from events as they are now, then re-keyed in place to a stored mirror of the same
 * event, which is what lets a later lookup by key find that stored mirror. The other tests cover
 * stored mirrors that no display mirror stands for, comment anchors, sharing windows, owners and
 * the content signature used for matching.
 */
#include "Tandri/Calendar/DisplayMirrors.h"

#include "Tandri/Calendar/CalendarDisplayMirrorResolver.h"
#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using EventMirrorKeyPolicy::occurrenceKey;
using test_support::idsOf;
using test_support::mirror;
using test_support::sourceEvent;
using test_support::unixDate;

const platform::Calendar utc(platform::TimeZone::gmt());

// One event gives one mirror, so front() is that event's. With no entry in the key map the mirror
// is keyed by the event's own occurrence key.
std::shared_ptr<EventMirror> displayOf(const CalendarSourceEvent& event,
                                       const OccurrenceKeyMap& keyMap = {}) {
    return makeDisplayMirrors({event}, "_me", keyMap, utc).front();
}

// The stable key is unset unless a case gives one, so by default only the key or the content
// signature can match.
std::shared_ptr<EventMirror> stored(const std::string& key, double start,
                                    std::optional<std::string> stableKey = {}) {
    auto made = mirror(key, start);
    made->stableKey = std::move(stableKey);
    return made;
}

TEST(DisplayMirrorsTest, BuiltFromTheEventAsItIsNow) {
    CalendarSourceEvent event = sourceEvent("E1", 100);
    event.externalIdentifier = "uid-1";
    event.location = "Clinic";
    event.notes = "Card";
    event.url = "https://example.com";
    event.isAllDay = true;
    const CalendarSourceEvent plain = sourceEvent("E2", 200);
    // The map names only the first event's occurrence, so the second shows the fallback to the
    // occurrence key in the same call.
    const auto mirrors = makeDisplayMirrors({event, plain}, "_me", {{occurrenceKey(event), "C1:E0:50"}}, utc);
    ASSERT_EQ(mirrors.size(), 2u);
    const EventMirror& display = *mirrors[0];
    EXPECT_EQ(display.id, "display:C1:E0:50");
    EXPECT_EQ(display.mirrorKey, "C1:E0:50");
    EXPECT_EQ(display.ownerMemberID, "_me");
    EXPECT_EQ(display.stableKey, "s1:" + EventMirrorKeyPolicy::nameHash("uid-1"));
    EXPECT_EQ(display.sourceCalendarID, "C1");
    EXPECT_EQ(display.sourceCalendarTitle, "Home");
    EXPECT_EQ(display.occurrenceStartDate, unixDate(100));
    EXPECT_EQ(display.startDate, unixDate(100));
    // The fixture event lasts an hour: 100 + 3600 = 3700.
    EXPECT_EQ(display.endDate, unixDate(3700));
    EXPECT_TRUE(display.isAllDay);
    EXPECT_EQ(display.timeZoneIdentifier, "Europe/Berlin");
    EXPECT_EQ(display.title, "Dentist");
    EXPECT_EQ(display.location, "Clinic");
    EXPECT_EQ(display.notes, "Card");
    EXPECT_EQ(display.urlString, "https://example.com");
    EXPECT_EQ(display.calendarColorHex, "#FF0000");
    EXPECT_EQ(display.visibilityRawValue, "fullDetails");
    EXPECT_EQ(display.deletedAt, std::nullopt);
    EXPECT_EQ(display.cloudKitRecordName, std::nullopt);
    EXPECT_EQ(mirrors[1]->id, "display:" + occurrenceKey(plain));
    EXPECT_EQ(mirrors[1]->stableKey, "");
    EXPECT_EQ(mirrors[1]->urlString, std::nullopt);
}

TEST(DisplayMirrorsTest, ReKeyedToTheOneStoredMirrorOfTheSameEvent) {
    // This device reads the event under E1; another device stored it as P1.
    const auto display = displayOf(sourceEvent("E1", 100));
    // Its start of 999 differs from the event's 100, so the content signatures differ and only the
    // stable key can match. Re-keying changes the key and the id but leaves the event's own start
    // of 100.
    const auto byStableKey = stored("phone:P1", 999, "s1:x");
    display->stableKey = "s1:x";
    const MirrorList storedMirrors{byStableKey};
    mergeDisplayMirrors({display}, storedMirrors);
    EXPECT_EQ(display->mirrorKey, "phone:P1");
    EXPECT_EQ(display->id, "display:phone:P1");
    EXPECT_EQ(display->startDate, unixDate(100));
    EXPECT_EQ(resolvePersistedMirror(display, storedMirrors), byStableKey);

    // Without a stable key the content signature matches.
    const auto unnamed = displayOf(sourceEvent("E2", 100));
    const auto sameContent = stored("phone:P2", 100);
    mergeDisplayMirrors({unnamed}, {sameContent});
    EXPECT_EQ(unnamed->id, "display:phone:P2");
}

// A display mirror with stable key s1:x, for each case's stored mirrors.
TEST(DisplayMirrorsTest, ReKeyingLeavesAmbiguityAndClaimedKeysAlone) {
    const std::string ownKey = occurrenceKey(sourceEvent("E1", 100));
    struct Case {
        const char* name;
        // A function, so that a case can prepare its mirrors, such as marking one deleted, where
        // it is listed.
        std::function<MirrorList()> storedMirrors;
        std::string key;
    };
    const Case cases[] = {
        {"its own key is stored: never re-keyed",
         [&] {
             // P1 would match by stable key, so this fails if the stored mirrors are not checked
             // for the display mirror's own key first.
             return MirrorList{stored(ownKey, 100), stored("P1", 100, "s1:x")};
         },
         ownKey},
        {"two stored mirrors with its stable key: the signature is not tried",
         [] {
             // Only P1 starts at 100, so trying the signature after the doubtful stable key would
             // wrongly settle on P1.
             return MirrorList{stored("P1", 100, "s1:x"), stored("P2", 555, "s1:x")};
         },
         ownKey},
        {"no stored mirror with its stable key: the signature is tried",
         [] { return MirrorList{stored("P1", 100, "s1:other")}; }, "P1"},
        {"two stored mirrors with its signature",
         [] {
             return MirrorList{stored("P1", 100), stored("P2", 100)};
         },
         ownKey},
        {"a deleted stored mirror is no candidate",
         [] {
             // It matches by stable key and by signature alike, so only deletedAt can rule it out.
             auto deleted = stored("P1", 100, "s1:x");
             deleted->deletedAt = unixDate(0);
             return MirrorList{deleted};
         },
         ownKey},
        {"a stored display mirror is no candidate",
         [] {
             auto display = stored("P1", 100, "s1:x");
             display->id = "display:P1";
             return MirrorList{display};
         },
         ownKey},
        {"a deleted mirror's key does not count as stored",
         [&] {
             // The own key is found only on a deleted mirror, so the rule of the first case does
             // not hold and the display mirror moves to P1.
             auto deleted = stored(ownKey, 100);
             deleted->deletedAt = unixDate(0);
             return MirrorList{deleted, stored("P1", 100, "s1:x")};
         },
         "P1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because merging rewrites the key and id in place.
        const auto display = displayOf(sourceEvent("E1", 100));
        display->stableKey = "s1:x";
        mergeDisplayMirrors({display}, c.storedMirrors());
        EXPECT_EQ(display->mirrorKey, c.key);
        EXPECT_EQ(display->id, "display:" + c.key);
    }
}

TEST(DisplayMirrorsTest, AStoredKeyGoesToOneDisplayMirror) {
    const MirrorList storedMirrors{stored("P1", 100, "s1:x")};
    // The two have different occurrence keys but both match P1. The first in the list takes it and
    // the second keeps its own key.
    const MirrorList twins{displayOf(sourceEvent("E1", 100)), displayOf(sourceEvent("E2", 100))};
    for (const auto& display : twins)
        display->stableKey = "s1:x";
    mergeDisplayMirrors(twins, storedMirrors);
    EXPECT_EQ(twins[0]->mirrorKey, "P1");
    EXPECT_EQ(twins[1]->mirrorKey, occurrenceKey(sourceEvent("E2", 100)));

    // One that already carries the key keeps the other from taking it.
    const CalendarSourceEvent carrier = sourceEvent("E3", 100);
    // The carrier stands second, yet the first must not take P1: keys already carried have to
    // count before any display mirror is re-keyed.
    const MirrorList displays{displayOf(sourceEvent("E1", 100)),
                              displayOf(carrier, {{occurrenceKey(carrier), "P1"}})};
    displays[0]->stableKey = "s1:x";
    mergeDisplayMirrors(displays, storedMirrors);
    EXPECT_EQ(displays[0]->mirrorKey, occurrenceKey(sourceEvent("E1", 100)));
    EXPECT_EQ(displays[1]->mirrorKey, "P1");
}

TEST(DisplayMirrorsTest, StoredMirrorsMissingFromDisplay) {
    // The week from Monday 2025-03-03 00:00 UTC.
    constexpr double monday = 1740960000;
    // The end of the week is exclusive for a start, so at-end, which starts exactly there, is left
    // out. At the other side, a mirror ending exactly at the week's start is still reported, while
    // one ending an hour earlier is not.
    const platform::DateInterval week{unixDate(monday), unixDate(monday + 7 * test_support::oneDay)};
    const auto inside = stored("inside", monday + 3600);
    const auto atEnd = stored("at-end", monday + 7 * test_support::oneDay);
    auto endsAtStart = stored("ends-at-start", monday - 3600);
    endsAtStart->endDate = unixDate(monday);
    auto endsBefore = stored("ends-before", monday - 7200);
    endsBefore->endDate = unixDate(monday - 3600);
    // Its end lies before both its start and the week. It is still reported, because its start
    // falls inside.
    auto invertedInside = stored("inverted", monday + 100);
    invertedInside->endDate = unixDate(monday - 9999);
    auto shownCalendar = stored("shown-calendar", monday + 3600);
    shownCalendar->sourceCalendarTitle = "Work";
    auto deleted = stored("deleted", monday + 3600);
    deleted->deletedAt = unixDate(0);
    auto displayed = stored("displayed", monday + 3600);
    auto displayPrefixed = stored("prefixed", monday + 3600);
    displayPrefixed->id = "display:prefixed";
    // Starts an hour before the stored mirror of that key, so it is the key that marks it as
    // displayed.
    const MirrorList displays{stored("displayed", monday)};
    const MirrorList missing =
        findStoredMirrorsMissingFromDisplay(displays,
                                            {inside, atEnd, endsAtStart, endsBefore, invertedInside,
                                             shownCalendar, deleted, displayed, displayPrefixed},
                                            {"Work"}, week);
    EXPECT_EQ(idsOf(missing), (std::vector<std::string>{"inside", "ends-at-start", "inverted"}));
}

TEST(DisplayMirrorsTest, ResolvingTheStoredMirror) {
    const auto display = displayOf(sourceEvent("E1", 100));
    EXPECT_EQ(resolvePersistedMirror(display, {stored("other", 100)}), nullptr);
    // Of the three mirrors with the wanted key, the one with a display id is passed over even
    // though it comes first. A deleted mirror does count, and it wins over the live one by
    // standing earlier in the list.
    auto prefixed = stored(display->mirrorKey, 100);
    prefixed->id = "display:x";
    auto deletedTwin = stored(display->mirrorKey, 100);
    deletedTwin->deletedAt = unixDate(0);
    EXPECT_EQ(resolvePersistedMirror(display, {prefixed, deletedTwin, stored(display->mirrorKey, 100)}),
              deletedTwin);
    // A mirror whose id has no display prefix is its own answer, even with an empty stored list.
    const auto plain = stored("K", 100);
    EXPECT_EQ(resolvePersistedMirror(plain, {}), plain);
}

TEST(DisplayMirrorsTest, CommentAnchorsResolveThroughTheCalendarSide) {
    const CalendarDisplayMirrorResolver resolver;
    const std::vector<platform::DateInterval> windows{{unixDate(100), platform::Date::distantFuture()}};
    const auto display = displayOf(sourceEvent("E1", 100));
    const auto twin = stored(display->mirrorKey, 100);
    // With a stored mirror the anchor takes that mirror's id and owner. Without one, as checked
    // next, the key stands in for the id and the owner is the display mirror's.
    twin->id = "stored-id";
    EXPECT_EQ(EventCommentAnchor::forDisplayedMirror(*display, {twin}, windows, resolver),
              (EventCommentAnchor{"stored-id", "_owner", display->mirrorKey}));
    EXPECT_EQ(EventCommentAnchor::forDisplayedMirror(*display, {}, windows, resolver),
              (EventCommentAnchor{display->mirrorKey, "_me", display->mirrorKey}));
    // Starts one second before the window opens, and with no stored mirror there is no anchor at
    // all.
    const auto earlier = displayOf(sourceEvent("E2", 99));
    EXPECT_EQ(EventCommentAnchor::forDisplayedMirror(*earlier, {}, windows, resolver), std::nullopt);
}

TEST(DisplayMirrorsTest, WindowsOwnersAndSignatures) {
    // A window holds its start but not its end: 0 is inside, 10 is outside and 29.9 is still
    // inside. With no windows nothing is inside.
    const std::vector<platform::DateInterval> windows{{unixDate(0), unixDate(10)},
                                                      {unixDate(20), unixDate(30)}};
    EXPECT_TRUE(isInSharingWindows(unixDate(0), windows));
    EXPECT_FALSE(isInSharingWindows(unixDate(10), windows));
    EXPECT_TRUE(isInSharingWindows(unixDate(29.9), windows));
    EXPECT_FALSE(isInSharingWindows(unixDate(0), {}));

    auto mine = stored("a", 0);
    mine->ownerMemberID = "_me";
    auto partners = stored("b", 0);
    partners->ownerMemberID = "_partner";
    auto outsider = stored("c", 0);
    // The trailing space checks that owners are compared exactly, without trimming.
    outsider->ownerMemberID = "_me ";
    const MirrorList all{mine, partners, outsider};
    EXPECT_EQ(filterMirrorsByOwner(all, "_me", std::nullopt), (MirrorList{mine}));
    EXPECT_EQ(filterMirrorsByOwner(all, "_me", "_partner"), (MirrorList{mine, partners}));

    // The signature is title, start, end and the all-day flag. Halves round away from zero: 1.5
    // gives 2, -2.5 gives -3 and 2.5 gives 3, where rounding to even would give 2. Setting the
    // location below leaves the signature's other parts as they were, so it takes no part.
    auto event = stored("k", 1.5);
    event->title = "Walk";
    event->endDate = unixDate(-2.5);
    EXPECT_EQ(mirrorContentSignature(*event), "Walk|2|-3|0");
    event->isAllDay = true;
    event->location = "Park";
    EXPECT_EQ(mirrorContentSignature(*event), "Walk|2|-3|1");
    event->startDate = unixDate(2.5);
    EXPECT_EQ(mirrorContentSignature(*event), "Walk|3|-3|1");
}

} // namespace
} // namespace tandri
