/*
 * Tests how CalendarSourceEvents shares its list between copies and hands it over on release.
 * Comparing results of sharedOf asks whether the very same event objects are held, while
 * identifiersOf goes by name, for a changed list that may contain newly made events. A run takes a
 * snapshot of the events, makes the change, then looks at both holders.
 */
#include "Tandri/Calendar/CalendarSourceEvents.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

using Shared = CalendarSourceEvents::Shared;

// The result is a separate vector of pointers: it keeps the events alive but is no holder of the
// list itself, so taking it does not stop the caller's object from being the only holder.
std::vector<Shared> sharedOf(const CalendarSourceEvents& events) {
    std::vector<Shared> shared;
    for (std::size_t i = 0; i < events.size(); ++i)
        shared.push_back(events.shared(i));
    return shared;
}

std::vector<std::string> identifiersOf(const CalendarSourceEvents& events) {
    std::vector<std::string> identifiers;
    for (const CalendarSourceEvent& event : events)
        identifiers.push_back(event.eventIdentifier);
    return identifiers;
}

// Copies share one list until one is changed: whichever of the two a change
// is made to, the other keeps its very events, and the changed one holds
// what the change made.
TEST(CalendarSourceEventsTest, AChangeToOneCopyLeavesTheOtherAsItWas) {
    const Shared added = std::make_shared<const CalendarSourceEvent>(sourceEvent("added", 3 * oneDay));
    struct Case {
        const char* name;
        std::function<void(CalendarSourceEvents&)> change;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"an event handed on added",
         [&](CalendarSourceEvents& events) { events.push_back(added); },
         {"a", "b", "added"}},
        {"an event made added",
         [](CalendarSourceEvents& events) { events.push_back(sourceEvent("made", 4 * oneDay)); },
         {"a", "b", "made"}},
        {"an event erased",
         [](CalendarSourceEvents& events) {
             erase_if(events, [](const CalendarSourceEvent& event) { return event.eventIdentifier == "a"; });
         },
         {"b"}},
        {"cleared", [](CalendarSourceEvents& events) { events.clear(); }, {}},
        {"room reserved", [](CalendarSourceEvents& events) { events.reserve(100); }, {"a", "b"}},
        {"its events released", [](CalendarSourceEvents& events) { events.release(); }, {}},
    };
    for (const Case& c : cases)
        for (const bool changeTheCopy : {false, true}) {
            // Made anew for each run, since a change such as clear would spoil the next one. Both
            // directions are run because a list that was split off only when the copy changed
            // would still pass one of them.
            CalendarSourceEvents original{sourceEvent("a", oneDay), sourceEvent("b", 2 * oneDay)};
            const std::vector<Shared> before = sharedOf(original);
            CalendarSourceEvents copy = original;
            EXPECT_EQ(sharedOf(copy), before) << c.name;
            CalendarSourceEvents& changed = changeTheCopy ? copy : original;
            const CalendarSourceEvents& other = changeTheCopy ? original : copy;
            c.change(changed);
            EXPECT_EQ(sharedOf(other), before)
                << c.name << (changeTheCopy ? " in the copy" : " in the original");
            EXPECT_EQ(identifiersOf(changed), c.after) << c.name;
        }
}

// Its only holder is handed the very list, to change in place.
TEST(CalendarSourceEventsTest, ReleasingTheOnlyCopyHandsOnTheListItself) {
    CalendarSourceEvents events{sourceEvent("a", oneDay), sourceEvent("b", 2 * oneDay)};
    const std::vector<Shared> before = sharedOf(events);
    // The address has to be taken before release, which empties events. Finding it again in the
    // released vector shows that the buffer was handed over; a copied vector would hold equal
    // pointers and pass the comparison with before, but in a buffer of its own.
    const Shared* list = events.sharedInOrder().data();
    const std::vector<Shared> released = events.release();
    EXPECT_EQ(released, before);
    EXPECT_EQ(released.data(), list);
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace tandri::test_support
