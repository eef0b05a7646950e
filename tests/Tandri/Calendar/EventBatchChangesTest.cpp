#include "Tandri/Calendar/EventBatchChanges.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri {
namespace {

using test_support::batchOf;
using test_support::sourceEvent;
using Shared = CalendarSourceEvents::Shared;

std::vector<std::string> identifiers(const std::vector<Shared>& events) {
    std::vector<std::string> ids;
    for (const Shared& event : events)
        ids.push_back(event->eventIdentifier);
    return ids;
}

TEST(EventBatchChangesTest, TellsTheEventsAddedAndDroppedWhereverTheBatchesPart) {
    std::vector<Shared> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(std::make_shared<const CalendarSourceEvent>(sourceEvent("E" + std::to_string(i), i)));
    const auto fresh = [](const std::string& id) {
        return std::make_shared<const CalendarSourceEvent>(sourceEvent(id, 100));
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<Shared>&)> change;
        std::vector<std::string> added, dropped;
    };
    const std::vector<Case> cases{
        {"nothing changed", [](auto&) {}, {}, {}},
        {"one added in the middle", [&](auto& e) { e.insert(e.begin() + 3, fresh("N")); }, {"N"}, {}},
        {"one added first and one last",
         [&](auto& e) {
             e.insert(e.begin(), fresh("A"));
             e.push_back(fresh("Z"));
         },
         {"A", "Z"},
         {}},
        {"one removed", [](auto& e) { e.erase(e.begin() + 2); }, {}, {"E2"}},
        {"two removed apart",
         [](auto& e) {
             e.erase(e.begin() + 6);
             e.erase(e.begin() + 1);
         },
         {},
         {"E1", "E6"}},
        {"one read anew", [&](auto& e) { e[4] = fresh("E4"); }, {"E4"}, {"E4"}},
        {"one moved far back", [](auto& e) { std::rotate(e.begin() + 1, e.begin() + 2, e.end()); }, {}, {}},
        {"one moved far ahead", [](auto& e) { std::rotate(e.begin() + 1, e.begin() + 7, e.end()); }, {}, {}},
        {"all read anew",
         [&](auto& e) {
             for (auto& event : e)
                 event = fresh(event->eventIdentifier);
         },
         {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"},
         {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"}},
        {"emptied", [](auto& e) { e.clear(); }, {}, {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"}},
    };
    for (const Case& c : cases) {
        EventBatchChanges changes;
        EXPECT_FALSE(changes.since(batchOf(first))) << "a first batch has nothing to be told against";
        std::vector<Shared> second = first;
        c.change(second);
        const auto told = changes.since(batchOf(second));
        ASSERT_TRUE(told) << c.name;
        EXPECT_EQ(identifiers(told->added), c.added) << c.name;
        EXPECT_EQ(identifiers(told->dropped), c.dropped) << c.name;
        const auto back = changes.since(batchOf(first));
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(identifiers(back->added), c.dropped) << c.name << ", and back";
        EXPECT_EQ(identifiers(back->dropped), c.added) << c.name << ", and back";
    }
}

TEST(EventBatchChangesTest, CannotTellAfterForgettingOrForAnEventStandingTwiceWhereTheBatchesPart) {
    const auto one = std::make_shared<const CalendarSourceEvent>(sourceEvent("E1", 1));
    const auto two = std::make_shared<const CalendarSourceEvent>(sourceEvent("E2", 2));
    const auto three = std::make_shared<const CalendarSourceEvent>(sourceEvent("E3", 3));
    EventBatchChanges changes;
    changes.since(batchOf({one, two}));
    changes.forget();
    EXPECT_FALSE(changes.since(batchOf({one, two})));
    EXPECT_FALSE(changes.since(batchOf({three, three})));
    changes.since(batchOf({one, two}));
    const auto told = changes.since(batchOf({two, two}));
    ASSERT_TRUE(told) << "an event standing twice where the batches agree counts twice";
    EXPECT_EQ(identifiers(told->added), std::vector<std::string>{"E2"});
    EXPECT_EQ(identifiers(told->dropped), std::vector<std::string>{"E1"});
}

} // namespace
} // namespace tandri
