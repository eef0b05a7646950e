#include "Tandri/Sync/LocalMirrorPlan.h"

#include "Platform/Foundation/TimeZone.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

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

} // namespace
} // namespace tandri
