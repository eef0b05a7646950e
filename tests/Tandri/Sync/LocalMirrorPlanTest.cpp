#include "Tandri/Sync/LocalMirrorPlan.h"

#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace test_support;

std::vector<std::string> keysOf(const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
    std::vector<std::string> keys;
    for (const auto& mirror : mirrors)
        keys.push_back(mirror->mirrorKey + (mirror->deletedAt ? " deleted" : ""));
    return keys;
}

TEST(LocalMirrorPlanTest, DeletedCopiesFollowTheNewMirrorsByKeyAndHeldEventsCountAsPresent) {
    const double t = 1740000000;
    const auto kept = sourceEvent("E1", t + oneDay);
    const auto held = sourceEvent("E2", t + 2 * oneDay);
    const std::string keptKey = EventMirrorKeyPolicy::occurrenceKey(kept);
    const std::string heldKey = EventMirrorKeyPolicy::occurrenceKey(held);

    SyncRunStart start;
    start.sharingWindows = {{unixDate(t), platform::Date::distantFuture()}};
    start.fetchRange = start.sharingWindows.front();
    start.localEvents.events = {kept, held};
    start.localEvents.authorizationState = CalendarAuthorizationState::fullAccess;
    start.localEvents.readCalendarIDs = {"C1"};
    start.localEvents.readInterval = {unixDate(t), unixDate(t + 365 * oneDay)};
    OwnRecordKeys keys;
    keys.workingMirrors = {mirror("b", t + 3 * oneDay), mirror("a", t + 4 * oneDay),
                           mirror(heldKey, t + 2 * oneDay)};
    keys.workingShadows = {shadow(heldKey, "E2", t + 2 * oneDay), shadow("a", "Ea", t + 4 * oneDay)};
    keys.heldKeys = {heldKey};

    const auto plan =
        planLocalMirrors(EventMirrorService(), {{"C1"}, "_owner", EventVisibility::fullDetails}, start, keys,
                         unixDate(t), platform::Calendar(platform::TimeZone::gmt()));
    EXPECT_EQ(keysOf(plan.mirrorsToUpsert), (std::vector<std::string>{keptKey, "a deleted", "b deleted"}));
    ASSERT_EQ(plan.newShadows.size(), 1u);
    EXPECT_EQ(plan.newShadows[0]->id, keptKey);
    ASSERT_EQ(plan.shadowTombstones.size(), 1u);
    EXPECT_EQ(plan.shadowTombstones[0]->id, "a");
    EXPECT_EQ(plan.currentKeys, (std::unordered_set<std::string>{keptKey, heldKey}));
}

// The planning takes the stable keys the key step made only for the batch
// they were made for: each case changes one input of that batch, and the
// mirror must then carry a key made afresh.
TEST(LocalMirrorPlanTest, TheKeyStepsStableKeysServeOnlyTheirOwnBatch) {
    const double t = 1740000000;
    CalendarSourceEvent event = sourceEvent("E1", t + oneDay);
    event.externalIdentifier = "uid";
    const std::string madeAfresh = "s1:" + EventMirrorKeyPolicy::nameHash("uid");
    SyncRunStart start;
    start.sharingWindows = {{unixDate(t), platform::Date::distantFuture()}};
    start.localEvents.events = {event};
    const CalendarSourceEvents sameEventsElsewhere = start.localEvents.events;
    const platform::Calendar gmt(platform::TimeZone::gmt());
    using Batch = OwnRecordKeys::StableKeysBatch;

    struct Case {
        const char* name;
        std::function<void(std::optional<Batch>&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"the same batch", [](std::optional<Batch>&) {}, "s1:kept"},
        {"no batch", [](std::optional<Batch>& batch) { batch.reset(); }, madeAfresh},
        {"another read's events", [&](std::optional<Batch>& batch) { batch->events = &sameEventsElsewhere; },
         madeAfresh},
        {"another count of events", [](std::optional<Batch>& batch) { batch->eventCount = 2; }, madeAfresh},
        {"another selection", [](std::optional<Batch>& batch) { batch->selectedCalendarIDs.insert("C2"); },
         madeAfresh},
        {"other windows", [](std::optional<Batch>& batch) { batch->windows.clear(); }, madeAfresh},
        {"another zone", [](std::optional<Batch>& batch) { batch->timeZoneIdentifier = "Europe/Berlin"; },
         madeAfresh},
    };
    for (const Case& c : cases) {
        OwnRecordKeys keys;
        keys.stableKeys = {{EventMirrorKeyPolicy::occurrenceKey(event), "s1:kept"}};
        keys.stableKeysBatch =
            Batch{&start.localEvents.events, 1, {"C1"}, start.sharingWindows, gmt.timeZone().identifier()};
        c.change(keys.stableKeysBatch);
        const auto plan =
            planLocalMirrors(EventMirrorService(), {{"C1"}, "_owner", EventVisibility::fullDetails}, start,
                             keys, unixDate(t), gmt);
        ASSERT_EQ(plan.newMirrors.size(), 1u) << c.name;
        EXPECT_EQ(plan.newMirrors[0]->stableKey, c.expected) << c.name;
    }
}

} // namespace
} // namespace tandri
