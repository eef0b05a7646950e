#include "Tandri/Sync/LocalMirrorPlan.h"

#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <algorithm>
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
    EXPECT_EQ(*plan.currentKeys, (std::unordered_set<std::string>{keptKey, heldKey}));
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
        keys.stableKeys = std::make_shared<const OccurrenceKeyMap>(
            OccurrenceKeyMap{{EventMirrorKeyPolicy::occurrenceKey(event), "s1:kept"}});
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

// What one planning reads: four events in two calendars, and the stored
// mirrors and shadows of their keys and of one that vanished.
struct PlanInputs {
    static constexpr double t = 1740000000;
    SyncRunStart start;
    OwnRecordKeys keys;
    LocalMirrorSettings settings{{"C1", "C2"}, "_owner", EventVisibility::fullDetails};

    PlanInputs() {
        start.sharingWindows = {{unixDate(t), platform::Date::distantFuture()}};
        start.localEvents.events = {sourceEvent("E1", t + oneDay), sourceEvent("E2", t + 2 * oneDay, "C2"),
                                    sourceEvent("E3", t + 3 * oneDay), sourceEvent("E4", t + 4 * oneDay)};
        start.localEvents.authorizationState = CalendarAuthorizationState::fullAccess;
        start.localEvents.readCalendarIDs = {"C1", "C2"};
        start.localEvents.readInterval = {unixDate(t), unixDate(t + 365 * oneDay)};
        for (const CalendarSourceEvent& event : start.localEvents.events)
            storeRowsOf(EventMirrorKeyPolicy::occurrenceKey(event), event.occurrenceStartDate.unixSeconds(),
                        event.calendarIdentifier);
        storeRowsOf("vanished", t + 5 * oneDay, "C1");
    }
    void storeRowsOf(const std::string& key, double start, const std::string& calendar) {
        keys.workingMirrors.push_back(mirror(key, start, calendar));
        keys.workingShadows.push_back(shadow(key, "stored", start, "f", calendar));
    }
    std::string keyOf(std::size_t position) const {
        return EventMirrorKeyPolicy::occurrenceKey(start.localEvents.events[position]);
    }
    // The events with the one at the position replaced (or left out) and another put in front.
    void changeEvents(std::optional<std::size_t> replaced, std::function<void(CalendarSourceEvent&)> edit,
                      std::optional<CalendarSourceEvent> inFront = std::nullopt) {
        CalendarSourceEvents events;
        if (inFront)
            events.push_back(*inFront);
        const CalendarSourceEvents& before = start.localEvents.events;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (i != replaced) {
                events.push_back(before.shared(i));
            } else if (edit) {
                CalendarSourceEvent edited = before[i];
                edit(edited);
                events.push_back(std::move(edited));
            }
        }
        start.localEvents.events = std::move(events);
    }
    LocalMirrorPlan plan(const std::optional<KeptPlanning>& kept) const {
        return planLocalMirrors(EventMirrorService(), settings, start, keys, unixDate(t + 10 * oneDay),
                                platform::Calendar(platform::TimeZone::gmt()), kept);
    }
};

// Everything a plan holds, one line an object.
std::vector<std::string> planText(const LocalMirrorPlan& plan) {
    std::vector<std::string> lines;
    const auto mirrorLines = [&](const char* list, const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
        for (const auto& m : mirrors)
            lines.push_back(std::string(list) + " " + m->id + "|" + m->mirrorKey + "|" + m->ownerMemberID +
                            "|" + m->sourceCalendarID + "|" + m->title + "|" + m->location.value_or("-") +
                            "|" + m->notes.value_or("-") + "|" + m->visibilityRawValue + "|" +
                            m->stableKey.value_or("-") + "|" + m->cloudKitRecordName.value_or("-") + "|" +
                            (m->deletedAt ? "deleted" : "live"));
    };
    const auto shadowLines = [&](const char* list,
                                 const std::vector<std::shared_ptr<LocalEventShadow>>& shadows) {
        for (const auto& s : shadows)
            lines.push_back(std::string(list) + " " + s->id + "|" + s->localEventIdentifier + "|" +
                            s->calendarIdentifier + "|" + s->fingerprint + "|" + s->cloudKitRecordName + "|" +
                            (s->lastUploadedAt ? "uploaded" : "-") + "|" +
                            (s->isTombstone ? "tombstone" : "-"));
    };
    mirrorLines("new", plan.newMirrors);
    shadowLines("shadow", plan.newShadows);
    shadowLines("tombstone", plan.shadowTombstones);
    mirrorLines("upsert", plan.mirrorsToUpsert);
    mirrorLines("candidate", plan.uploadCandidates);
    std::vector<std::string> current(plan.currentKeys->begin(), plan.currentKeys->end());
    std::sort(current.begin(), current.end());
    for (const std::string& key : current)
        lines.push_back("current " + key);
    return lines;
}

bool anyTracked(const LocalMirrorPlan& plan) {
    return std::any_of(plan.newMirrors.begin(), plan.newMirrors.end(),
                       [](const auto& m) { return !KeptOccurrenceMirrors::isDetached(m); }) ||
           std::any_of(plan.newShadows.begin(), plan.newShadows.end(),
                       [](const auto& s) { return !KeptOccurrenceMirrors::isDetached(s); });
}

// A run that plans with what the last one kept must plan what a first run
// would: each case changes one input between two runs, and the second run's
// plan must equal one made afresh. The events not named stay the very same
// objects, as an unchanged read hands them on.
TEST(LocalMirrorPlanTest, APlanFromKeptStateEqualsOneMadeAfreshWhateverInputChanged) {
    using Change = std::function<void(PlanInputs&, const LocalMirrorPlan& first)>;
    struct Case {
        const char* name;
        Change change;
    };
    auto container = makeModelContainer(true);
    const double t = PlanInputs::t;
    const Case cases[] = {
        {"nothing", [](PlanInputs&, const LocalMirrorPlan&) {}},
        {"an event edited",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             in.changeEvents(2, [](CalendarSourceEvent& e) { e.title = "Doctor"; });
         }},
        {"an event added in front",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.changeEvents(std::nullopt, nullptr, sourceEvent("E0", t + 0.5 * oneDay));
         }},
        {"an event removed", [](PlanInputs& in, const LocalMirrorPlan&) { in.changeEvents(0, nullptr); }},
        {"a calendar deselected",
         [](PlanInputs& in, const LocalMirrorPlan&) { in.settings.selectedCalendarIDs = {"C1"}; }},
        {"the windows moved",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.start.sharingWindows = {{unixDate(t + 2.5 * oneDay), platform::Date::distantFuture()}};
         }},
        {"the read interval moved",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.start.localEvents.readInterval = {unixDate(t), unixDate(t + 4.5 * oneDay)};
         }},
        {"a calendar no longer read in full",
         [](PlanInputs& in, const LocalMirrorPlan&) { in.start.localEvents.partlyReadCalendarIDs = {"C1"}; }},
        {"a key held", [](PlanInputs& in, const LocalMirrorPlan&) { in.keys.heldKeys = {in.keyOf(2)}; }},
        {"another member ID",
         [](PlanInputs& in, const LocalMirrorPlan&) { in.settings.currentMemberID = "_other"; }},
        {"another visibility",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             in.settings.defaultVisibility = EventVisibility::busyOnly;
         }},
        {"hidden", [](PlanInputs& in,
                      const LocalMirrorPlan&) { in.settings.defaultVisibility = EventVisibility::hidden; }},
        {"a key inherited",
         [](PlanInputs& in, const LocalMirrorPlan&) { in.keys.mirrorKeyMap[in.keyOf(1)] = "inherited"; }},
        {"another stable key",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             OccurrenceKeyMap stable = EventMirrorKeyPolicy::stableKeys(
                 in.start.localEvents.events, platform::Calendar(platform::TimeZone::gmt()));
             stable[in.keyOf(3)] = "s1:other";
             in.keys.stableKeys = std::make_shared<const OccurrenceKeyMap>(std::move(stable));
             in.keys.stableKeysBatch = OwnRecordKeys::StableKeysBatch{
                 &in.start.localEvents.events, in.start.localEvents.events.size(),
                 in.settings.selectedCalendarIDs, in.start.sharingWindows,
                 platform::Calendar(platform::TimeZone::gmt()).timeZone().identifier()};
         }},
        {"a shadow row written since",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.keys.workingShadows.push_back(shadow("stray", "stored", t + 6 * oneDay, "f"));
         }},
        {"a mirror row written since",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.keys.workingMirrors.push_back(mirror("stray", t + 6 * oneDay));
         }},
        {"a planned mirror and shadow stored since",
         [&](PlanInputs&, const LocalMirrorPlan& first) {
             container->mainContext().insert(first.newMirrors[1]);
             container->mainContext().insert(first.newShadows[1]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptOccurrenceMirrors occurrences;
        KeptUploadMatches uploadMatches;
        CurrentKeyBook currentKeys;
        const KeptPlanning kept{occurrences, uploadMatches, currentKeys};
        PlanInputs inputs;
        const LocalMirrorPlan first = inputs.plan(kept);
        occurrences.endRun();
        c.change(inputs, first);

        const LocalMirrorPlan second = inputs.plan(kept);
        occurrences.endRun();
        EXPECT_EQ(planText(second), planText(inputs.plan(std::nullopt)));
        EXPECT_FALSE(anyTracked(second));
        if (std::string(c.name) == "nothing") {
            EXPECT_EQ(second.newMirrors, first.newMirrors);
            EXPECT_EQ(second.newShadows, first.newShadows);
            EXPECT_EQ(second.currentKeys, first.currentKeys);
        }
    }
}
} // namespace
} // namespace tandri
