/*
 * Checks that an EligibleEventsBook, which is told the changes between batches, gives the same
 * eligible events as EventMirrorService working on the whole batch. Each case sends one book a
 * batch, a changed batch and the first again, with one EventBatchChanges stepping alongside, so
 * the steps must be made in the order the book sees the batches.
 */
#include "Tandri/Calendar/EligibleEventsBook.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri {
namespace {

using test_support::batchOf;
using test_support::sourceEvent;
using test_support::unixDate;
using Shared = CalendarSourceEvents::Shared;
using Windows = EventMirrorService::Windows;

// Makes a new object on each call, so calling it again with a known id stands for an event read
// anew.
Shared event(const std::string& id, double start, const std::string& calendar = "C1") {
    return std::make_shared<const CalendarSourceEvent>(sourceEvent(id, start, calendar));
}

// Each case changes one input of a book that found every event eligible; it must answer as the service does.
TEST(EligibleEventsBookTest, AnswersEveryBatchAsTheServiceDoes) {
    const EventMirrorService service;
    const std::vector<Shared> first{event("E1", 1000), event("E2", 2000), event("E3", 3000)};
    const std::set<std::string> selected{"C1"};
    const Windows windows{{unixDate(0), unixDate(10000)}};
    struct Case {
        const char* name;
        std::function<void(std::vector<Shared>&)> changeEvents;
        std::set<std::string> selected;
        std::optional<Windows> windows;
    };
    // With the events left alone the step tells no change, so the book has to notice the new
    // selection or windows itself.
    const auto none = [](auto&) {};
    const std::vector<Case> cases{
        {"an event of another calendar added", [](auto& e) { e.push_back(event("X1", 1500, "C2")); },
         selected, windows},
        {"an event outside the windows added", [](auto& e) { e.push_back(event("E4", 20000)); }, selected,
         windows},
        {"an event read anew outside the windows", [](auto& e) { e[1] = event("E2", 20000); }, selected,
         windows},
        {"the selection changed", none, {"C2"}, windows},
        {"the windows changed", none, selected, Windows{{unixDate(1500), unixDate(10000)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EligibleEventsBook book;
        EventBatchChanges steps;
        CalendarSourceEvents copy;
        const CalendarSourceEvents before = batchOf(first);
        // Compares addresses: when all events are eligible the book returns the batch it was given
        // and not the copy.
        EXPECT_EQ(&book.eligible(service, before, steps.step(before), selected, windows, copy), &before);
        auto changed = first;
        c.changeEvents(changed);
        const CalendarSourceEvents after = batchOf(changed);
        const CalendarSourceEvents expected = service.eligibleSourceEvents(after, c.selected, c.windows);
        // Guards the case itself. With the windows starting at 1500, for example, E1 at 1000 falls
        // out.
        EXPECT_NE(expected.size(), after.size()) << "the case makes no event ineligible";
        EXPECT_EQ(book.eligible(service, after, steps.step(after), c.selected, c.windows, copy), expected);
        // And back: every event eligible again is the batch itself.
        EXPECT_EQ(&book.eligible(service, before, steps.step(before), selected, windows, copy), &before);
    }
}

} // namespace
} // namespace tandri
