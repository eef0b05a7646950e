/*
 * Checks what planLocalMirrors plans, first for hand-built inputs and then across runs that pass
 * kept state from one to the next. The first two tests fix the order and content of one plan and
 * the conditions under which ready-made stable keys are taken over. For the last test, PlanInputs
 * holds the inputs together with a store, and its plan() reads the store again and rebuilds the
 * stable keys before each call, so a case just edits the inputs or the store. planText turns a
 * plan into lines, which lets a plan from kept state be compared with one planned without any.
 * Between plans the test itself calls endRun on the kept occurrences, and where that call falls is
 * part of what some cases vary.
 */
#include "Tandri/Sync/LocalMirrorPlan.h"

#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <span>

namespace tandri {
namespace {

using namespace test_support;

// Keeps the order of the plan, so comparing two results checks the order as well as the keys. A
// mirror with key "a" and a deletedAt gives "a deleted", one without gives "a".
std::vector<std::string> keysOf(const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
    std::vector<std::string> keys;
    for (const auto& mirror : mirrors)
        keys.push_back(mirror->mirrorKey + (mirror->deletedAt ? " deleted" : ""));
    return keys;
}

// E1 has no stored copy and becomes a new mirror and shadow. E2 is held, so it gets neither a new
// mirror nor a tombstone, yet its key still counts as current. "a" and "b" match no event, so
// their mirrors come back marked deleted.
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
    // The copies without an event start 3 and 4 days after t, well inside these 365 days.
    start.localEvents.readInterval = {unixDate(t), unixDate(t + 365 * oneDay)};
    OwnRecordKeys keys;
    // "b" stands before "a" here so that the expected order, "a" then "b", can't come from the
    // order of the input.
    keys.workingMirrors = {mirror("b", t + 3 * oneDay), mirror("a", t + 4 * oneDay),
                           mirror(heldKey, t + 2 * oneDay)};
    // "b" has no shadow, which is why two deleted mirrors go with a single tombstone, the one for
    // "a".
    keys.workingShadows = {shadow(heldKey, "E2", t + 2 * oneDay), shadow("a", "Ea", t + 4 * oneDay)};
    keys.heldKeys = {heldKey};

    const auto plan =
        planLocalMirrors(EventMirrorService(), {{"C1"}, "_owner", EventVisibility::fullDetails}, start, keys,
                         unixDate(t), platform::Calendar(platform::TimeZone::gmt()));
    EXPECT_EQ(keysOf(plan.mirrorsToUpsert), (std::vector<std::string>{keptKey, "a deleted", "b deleted"}));
    // An ASSERT, since the next check indexes the list and must not run on an empty one.
    ASSERT_EQ(plan.newShadows().size(), 1u);
    EXPECT_EQ(plan.newShadows()[0]->id, keptKey);
    ASSERT_EQ(plan.shadowTombstones().size(), 1u);
    EXPECT_EQ(plan.shadowTombstones()[0]->id, "a");
    // The held key belongs here although no mirror was planned for it; "a" and "b" must be gone.
    EXPECT_EQ(*plan.currentKeys, (std::unordered_set<std::string>{keptKey, heldKey}));
}

// The planning takes the stable keys the key step made only for the batch
// they were made for: each case changes one input of that batch, and the
// mirror must then carry a key made afresh.
TEST(LocalMirrorPlanTest, TheKeyStepsStableKeysServeOnlyTheirOwnBatch) {
    const double t = 1740000000;
    CalendarSourceEvent event = sourceEvent("E1", t + oneDay);
    event.externalIdentifier = "uid";
    // The key expected when the planning makes its own: the prefix followed by the hash of the
    // external identifier set above. It differs from the "s1:kept" put into the ready-made map, so
    // the result shows which source was used.
    const std::string madeAfresh = "s1:" + EventMirrorKeyPolicy::nameHash("uid");
    SyncRunStart start;
    start.sharingWindows = {{unixDate(t), platform::Date::distantFuture()}};
    start.localEvents.events = {event};
    // Equal events at another address. The batch names its events by pointer, so equal content
    // must not be enough to pass for the same read.
    const CalendarSourceEvents sameEventsElsewhere = start.localEvents.events;
    const platform::Calendar gmt(platform::TimeZone::gmt());
    using Batch = OwnRecordKeys::StableKeysBatch;

    struct Case {
        const char* name;
        // Takes the optional itself and not the batch in it, so that a case can also remove the
        // batch altogether.
        std::function<void(std::optional<Batch>&)> change;
        std::string expected;
    };
    // After the unchanged batch and the missing one, the cases go through the batch's fields one
    // at a time: the events' address, their count, the selection, the windows and the zone. A new
    // field in the batch needs a case of its own here.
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
        // The map is the same in each case and has an entry for the event. A key made afresh
        // therefore means that the batch was refused, not that the lookup found nothing.
        keys.stableKeys = std::make_shared<const OccurrenceKeyMap>(
            OccurrenceKeyMap{{EventMirrorKeyPolicy::occurrenceKey(event), "s1:kept"}});
        // Matches the arguments of the planLocalMirrors call below field by field, so the
        // unchanged case is a true match. It is built again for each case, which keeps one case's
        // change out of the next.
        keys.stableKeysBatch =
            Batch{&start.localEvents.events, 1, {"C1"}, start.sharingWindows, gmt.timeZone().identifier()};
        c.change(keys.stableKeysBatch);
        const auto plan =
            planLocalMirrors(EventMirrorService(), {{"C1"}, "_owner", EventVisibility::fullDetails}, start,
                             keys, unixDate(t), gmt);
        // Guards the index below. A failure here leaves the whole test, so the cases after it
        // don't run; the name in the message tells which one it was.
        ASSERT_EQ(plan.newMirrors().size(), 1u) << c.name;
        EXPECT_EQ(plan.newMirrors()[0]->stableKey, c.expected) << c.name;
    }
}

// One that has a stable key of its own.
CalendarSourceEvent withExternalIdentifier(CalendarSourceEvent event) {
    // Derived from the event's own identifier, so different events get different ones: "E1" gives
    // "uid-E1".
    event.externalIdentifier = "uid-" + event.eventIdentifier;
    return event;
}

// What one planning reads: four events in two calendars, one of a calendar
// not selected and one before the windows, and the stored mirrors and
// shadows of the eligible ones' keys and of one that vanished, in a store;
// the first has a stable key.
struct PlanInputs {
    static constexpr double t = 1740000000;
    std::shared_ptr<platform::persistence::ModelContainer> container = makeModelContainer(true);
    SyncRunStart start;
    OwnRecordKeys keys;
    LocalMirrorSettings settings{{"C1", "C2"}, "_owner", EventVisibility::fullDetails};
    // Laid over the computed stable keys in each later plan, not just the next. An edit can change
    // a key's value or add one where there was none; the drops below come after, so a key in both
    // ends up without a stable key.
    OccurrenceKeyMap stableKeyEdits;
    std::set<std::string> stableKeysDropped;
    // The stable keys are answered as a book answers them, numbered and each
    // telling the keys it gave otherwise than the last plan's, unless the
    // next is made whole or follows answers the planning missed.
    bool stableKeysMadeWhole = false;
    // How many answers to skip before the next one. It is used up by the next plan, as are the two
    // flags around it.
    std::uint64_t stableKeyAnswersMissed = 0;
    // Empty until the first plan, which therefore tells no list of changed keys.
    std::optional<OccurrenceKeyMap> lastStableKeys;
    // Whether the next plan's stable keys were made for another batch, so that it makes its own.
    bool stableKeysOfAnotherBatch = false;

    PlanInputs() {
        start.sharingWindows = {{unixDate(t), platform::Date::distantFuture()}};
        // The cases address events by position: 0 to 3 are eligible, 4 lies in C3, which is not
        // selected, and 5 starts a day before the windows. Reordering them changes what the cases
        // test.
        start.localEvents.events = {withExternalIdentifier(sourceEvent("E1", t + oneDay)),
                                    sourceEvent("E2", t + 2 * oneDay, "C2"),
                                    sourceEvent("E3", t + 3 * oneDay),
                                    sourceEvent("E4", t + 4 * oneDay),
                                    sourceEvent("E5", t + 5 * oneDay, "C3"),
                                    sourceEvent("E6", t - oneDay)};
        start.localEvents.authorizationState = CalendarAuthorizationState::fullAccess;
        start.localEvents.readCalendarIDs = {"C1", "C2"};
        start.localEvents.readInterval = {unixDate(t), unixDate(t + 365 * oneDay)};
        // Covers just the four eligible events; the last two get no rows.
        for (std::size_t i = 0; i < 4; ++i) {
            const CalendarSourceEvent& event = start.localEvents.events[i];
            storeRowsOf(keyOf(i), event.occurrenceStartDate.unixSeconds(), event.calendarIdentifier);
        }
        // No event has this key, but its calendar is selected and read, and its start lies inside
        // both the window and the read interval.
        storeRowsOf("vanished", t + 5 * oneDay, "C1");
        // Saved so that the cases start from a settled store, and a change one of them leaves
        // unsaved is the only pending one.
        context().save();
    }
    platform::persistence::ModelContext& context() const { return container->mainContext(); }
    void storeRowsOf(const std::string& key, double start, const std::string& calendar) {
        context().insert(mirror(key, start, calendar));
        context().insert(shadow(key, "stored", start, "f", calendar));
    }
    // The first stored object of the key, to change and save.
    template <class T, class K> std::shared_ptr<T> stored(K T::*field, const std::string& key) {
        // Compares through a member pointer, so one function finds shadows by id and mirrors by
        // mirrorKey. The result is null when nothing matches; the cases dereference it at once and
        // so must ask for a key that is in the store.
        for (const auto& object : context().fetch(platform::persistence::FetchDescriptor<T>()))
            if ((*object).*field == key)
                return object;
        return nullptr;
    }
    // Reads the current list, so the same position can mean another event once changeEvents has
    // added or left out one.
    std::string keyOf(std::size_t position) const {
        return EventMirrorKeyPolicy::occurrenceKey(start.localEvents.events[position]);
    }
    // The events with the one at the position replaced (or left out) and another put in front.
    void changeEvents(std::optional<std::size_t> replaced, std::function<void(CalendarSourceEvent&)> edit,
                      std::optional<CalendarSourceEvent> inFront = std::nullopt) {
        // Builds a new list: untouched events go over as the same objects, the replaced one as an
        // edited copy, or not at all when edit is null. With no position given, all of them are
        // kept.
        CalendarSourceEvents events;
        if (inFront)
            events.push_back(*inFront);
        const CalendarSourceEvents& before = start.localEvents.events;
        for (std::size_t i = 0; i < before.size(); ++i) {
            // An empty optional is unequal to every index, so then each event takes this branch.
            if (i != replaced) {
                // Hands on the shared object instead of a copy, because kept state must be tested
                // with unchanged events that are the very same objects.
                events.push_back(before.shared(i));
            } else if (edit) {
                // Edits a copy, since other holders of the event object must not see it change.
                CalendarSourceEvent edited = before[i];
                edit(edited);
                events.push_back(std::move(edited));
            }
        }
        // Comes after the loop because before refers to this same list.
        start.localEvents.events = std::move(events);
    }
    // Numbers the answer and lists the keys that differ from the last one. No list at all, as in
    // the first answer or one made whole, says something else than an empty list, which reports no
    // difference.
    void tellStableKeys(const OccurrenceKeyMap& stable) {
        StableKeyChanges& changes = keys.stableKeyChanges;
        // Read before the next statement sets the count back to zero.
        const bool missed = stableKeyAnswersMissed > 0;
        // Goes up by 1 as a rule. With one missed answer it goes up by 2, say from 1 to 3, and
        // that gap is the sign that the list can't be relied on.
        changes.answer += 1 + std::exchange(stableKeyAnswersMissed, 0);
        changes.changedKeys.reset();
        // The flag is used up only when there is a last answer to compare with; before that the
        // condition stops at its first half.
        if (lastStableKeys && !std::exchange(stableKeysMadeWhole, false)) {
            changes.changedKeys.emplace();
            // The keys of one map the other has not, or has otherwise.
            const auto tell = [&](const OccurrenceKeyMap& map, const OccurrenceKeyMap& other) {
                // After a missed answer nothing is pushed even where keys differ, so the list
                // stays empty and the gap in the numbers alone must make the planning look for
                // itself.
                for (const auto& [key, stableKey] : map)
                    if (const auto found = other.find(key);
                        !missed && (found == other.end() || found->second != stableKey))
                        changes.changedKeys->push_back(key);
            };
            // Both directions are needed: this call finds keys added or changed, the next one keys
            // dropped or changed. A key going from "s1:a" to "s1:other" is therefore listed twice,
            // a dropped one once.
            tell(stable, *lastStableKeys);
            tell(*lastStableKeys, stable);
        }
        lastStableKeys = stable;
    }
    // Begins the kept state against the store, as a run does, unless asked
    // to plan afresh; the stable keys are made for the batch, as the key
    // step makes them, but for the ones edited.
    LocalMirrorPlan plan(const std::optional<KeptPlanning>& kept) {
        // Fetched anew for each plan, so that what a case did to the store since the last one
        // reaches the planning.
        keys.workingMirrors = context().fetchToRead<EventMirror>();
        keys.workingShadows = context().fetchToRead<LocalEventShadow>();
        const CalendarSourceEvents& events = start.localEvents.events;
        const platform::Calendar gmt(platform::TimeZone::gmt());
        OccurrenceKeyMap stable =
            EventMirrorKeyPolicy::stableKeys(EventMirrorService().eligibleSourceEvents(
                                                 events, settings.selectedCalendarIDs, start.sharingWindows),
                                             gmt);
        // Edits first, then drops, both over the computed keys, so that the told changes and the
        // map handed to the planning agree.
        for (const auto& [key, edited] : stableKeyEdits)
            stable[key] = edited;
        for (const std::string& key : stableKeysDropped)
            stable.erase(key);
        // Must come before the map is moved away in the next statement.
        tellStableKeys(stable);
        keys.stableKeys = std::make_shared<const OccurrenceKeyMap>(std::move(stable));
        // Points at the list inside start, the same object planLocalMirrors receives below, so
        // that the batch matches.
        keys.stableKeysBatch =
            OwnRecordKeys::StableKeysBatch{&events, events.size(), settings.selectedCalendarIDs,
                                           start.sharingWindows, gmt.timeZone().identifier()};
        // Holds for a single plan; the one after it has a matching batch again.
        if (std::exchange(stableKeysOfAnotherBatch, false))
            keys.stableKeysBatch.reset();
        // Comes after the store was changed and before the planning uses the kept rows.
        if (kept)
            kept->vanishedRows.beginRun(context());
        return planLocalMirrors(EventMirrorService(), settings, start, keys, unixDate(t + 10 * oneDay),
                                platform::Calendar(platform::TimeZone::gmt()), kept);
    }
};

// Everything a plan holds, one line an object.
std::vector<std::string> planText(const LocalMirrorPlan& plan) {
    // Absent optionals become "-" and dates are reduced to whether they are set. The ids are part
    // of the lines, so a plan made afresh must give its new objects the same ids as one from kept
    // state.
    std::vector<std::string> lines;
    const auto mirrorLines = [&](const char* list, std::span<const std::shared_ptr<EventMirror>> mirrors) {
        for (const auto& m : mirrors)
            lines.push_back(std::string(list) + " " + m->id + "|" + m->mirrorKey + "|" + m->ownerMemberID +
                            "|" + m->sourceCalendarID + "|" + m->title + "|" + m->location.value_or("-") +
                            "|" + m->notes.value_or("-") + "|" + m->visibilityRawValue + "|" +
                            m->stableKey.value_or("-") + "|" + m->cloudKitRecordName.value_or("-") + "|" +
                            (m->deletedAt ? "deleted" : "live"));
    };
    const auto shadowLines = [&](const char* list,
                                 std::span<const std::shared_ptr<LocalEventShadow>> shadows) {
        for (const auto& s : shadows)
            lines.push_back(std::string(list) + " " + s->id + "|" + s->localEventIdentifier + "|" +
                            s->calendarIdentifier + "|" + s->fingerprint + "|" + s->cloudKitRecordName + "|" +
                            (s->lastUploadedAt ? "uploaded" : "-") + "|" +
                            (s->isTombstone ? "tombstone" : "-"));
    };
    mirrorLines("new", plan.newMirrors());
    shadowLines("shadow", plan.newShadows());
    shadowLines("tombstone", plan.shadowTombstones());
    mirrorLines("upsert", plan.mirrorsToUpsert);
    mirrorLines("candidate", plan.uploadCandidates);
    // Sorted because the set has no fixed order, and two equal sets could otherwise give different
    // lines. The other lists keep their order, which is thereby compared too.
    std::vector<std::string> current(plan.currentKeys->begin(), plan.currentKeys->end());
    std::sort(current.begin(), current.end());
    for (const std::string& key : current)
        lines.push_back("current " + key);
    return lines;
}

// Looks at the new mirrors and shadows, the objects a caller may go on to insert into a store. One
// that a store already took must not be handed out again by a later plan.
bool anyTracked(const LocalMirrorPlan& plan) {
    return std::ranges::any_of(plan.newMirrors(),
                               [](const auto& m) { return !KeptOccurrenceMirrors::isDetached(m); }) ||
           std::ranges::any_of(plan.newShadows(),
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
        // Also receives the first plan, so that a case can store objects which the kept state may
        // still hold.
        Change change;
        // Whether a run plans with the change before the one compared, which then holds its inputs;
        // what a store takes of that run's plan, before the run ends or after; whether it ends.
        bool plannedBefore = false;
        Change storedOfPlannedBefore = {};
        bool storedBeforeItsEnd = false;
        bool endedBefore = true;
    };
    // Apart from the store in PlanInputs, so inserting planned objects here changes nothing that
    // the next plan fetches. What matters is that the objects now belong to a store.
    auto container = makeModelContainer(true);
    const double t = PlanInputs::t;
    // The position is captured by value, since it is a parameter that is gone when the returned
    // function runs.
    const auto storeObjectsAt = [&](std::size_t position) {
        return [&, position](PlanInputs&, const LocalMirrorPlan& plan) {
            container->mainContext().insert(plan.newMirrors()[position]);
            container->mainContext().insert(plan.newShadows()[position]);
        };
    };
    // Position 2 is E3. The cases that store the object at 2 thus take one made for the edit, and
    // the case that stores the one at 1 takes one handed on from before.
    const auto editThirdEvent = [](PlanInputs& in, const LocalMirrorPlan&) {
        in.changeEvents(2, [](CalendarSourceEvent& e) { e.title = "Doctor"; });
    };
    const Case cases[] = {
        {"nothing", [](PlanInputs&, const LocalMirrorPlan&) {}},
        {"an event edited",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             in.changeEvents(2, [](CalendarSourceEvent& e) { e.title = "Doctor"; });
         }},
        {"an event added in front",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             // Puts the new event ahead of the rest, so each known event moves one position on
             // while staying the same object. State kept by position alone would go wrong here.
             in.changeEvents(std::nullopt, nullptr, sourceEvent("E0", t + 0.5 * oneDay));
         }},
        {"an event removed", [](PlanInputs& in, const LocalMirrorPlan&) { in.changeEvents(0, nullptr); }},
        {"a calendar deselected",
         [](PlanInputs& in, const LocalMirrorPlan&) { in.settings.selectedCalendarIDs = {"C1"}; }},
        {"the windows moved",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             // The new start lies between E2 at 2 days and E3 at 3.
             in.start.sharingWindows = {{unixDate(t + 2.5 * oneDay), platform::Date::distantFuture()}};
         }},
        {"the read interval moved",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             // Ends before the vanished row's start at 5 days but after E4 at 4, so that row is no
             // longer covered by what was read.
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
         [](PlanInputs& in, const LocalMirrorPlan&) { in.stableKeyEdits[in.keyOf(3)] = "s1:other"; }},
        {"a stable key dropped",
         [](PlanInputs& in, const LocalMirrorPlan&) { in.stableKeysDropped.insert(in.keyOf(0)); }},
        {"a stable key given where there was none",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             // One key loses its stable key and another gains one in the same answer, so the
             // number of stable keys stays equal while the set of keys that have one changes.
             in.stableKeysDropped.insert(in.keyOf(0));
             in.stableKeyEdits[in.keyOf(1)] = "s1:given";
         }},
        {"another stable key in answers made whole",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             in.stableKeyEdits[in.keyOf(3)] = "s1:other";
             // No list of changed keys is told, so the change has to be found without one.
             in.stableKeysMadeWhole = true;
         }},
        {"another stable key in an answer the planning missed",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             in.stableKeyEdits[in.keyOf(3)] = "s1:other";
             // The list comes empty although a key changed; trusting it would keep the old stable
             // key.
             in.stableKeyAnswersMissed = 1;
         }},
        {"the windows moved for two runs",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.start.sharingWindows = {{unixDate(t + 2.5 * oneDay), platform::Date::distantFuture()}};
         },
         true},
        {"the windows moved for two runs, the first making its own stable keys",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.start.sharingWindows = {{unixDate(t + 2.5 * oneDay), platform::Date::distantFuture()}};
             // Used up by the run in between. The compared run gets ready-made keys again, for the
             // windows the run before it already planned with.
             in.stableKeysOfAnotherBatch = true;
         },
         true},
        {"a stored shadow added since",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             // A shadow without a mirror; the next case has it the other way round.
             in.context().insert(shadow("stray", "stored", t + 6 * oneDay, "f"));
             in.context().save();
         }},
        {"a stored mirror added since",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.context().insert(mirror("stray", t + 6 * oneDay));
             in.context().save();
         }},
        {"a vanished stored shadow and mirror deleted since",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             in.context().remove(in.stored(&LocalEventShadow::id, "vanished"));
             in.context().remove(in.stored(&EventMirror::mirrorKey, "vanished"));
             in.context().save();
         }},
        {"a vanished stored shadow made a tombstone since",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             in.stored(&LocalEventShadow::id, "vanished")->isTombstone = true;
             in.context().save();
         }},
        {"a vanished stored mirror marked deleted since",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.stored(&EventMirror::mirrorKey, "vanished")->deletedAt = unixDate(t);
             in.context().save();
         }},
        {"a vanished stored mirror marked deleted, planned twice",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             in.stored(&EventMirror::mirrorKey, "vanished")->deletedAt = unixDate(t);
             in.context().save();
         },
         true},
        {"a vanished stored mirror marked deleted and renamed since",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             // Held in a variable because a lookup by "vanished" would no longer find it after the
             // renaming.
             const auto vanished = in.stored(&EventMirror::mirrorKey, "vanished");
             vanished->deletedAt = unixDate(t);
             vanished->mirrorKey = "renamed";
             in.context().save();
         }},
        {"a stored mirror renamed to the vanished key, marked deleted, since",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             // Removed first, so that the renamed mirror is the only one with the key.
             in.context().remove(in.stored(&EventMirror::mirrorKey, "vanished"));
             const auto renamed = in.stored(&EventMirror::mirrorKey, in.keyOf(3));
             renamed->deletedAt = unixDate(t);
             renamed->mirrorKey = "vanished";
             in.context().save();
         }},
        {"two deleted stored mirrors of the vanished key",
         [&](PlanInputs& in, const LocalMirrorPlan&) {
             // Marked before the second one is inserted, while the lookup by key can find just
             // this one.
             in.stored(&EventMirror::mirrorKey, "vanished")->deletedAt = unixDate(t);
             auto second = mirror("vanished", t + 5 * oneDay);
             second->deletedAt = unixDate(t);
             // Gives the two mirrors of one key a difference that planText shows, so a plan that
             // picks the other one fails the comparison.
             second->cloudKitRecordName = "second";
             in.context().insert(second);
             in.context().save();
         },
         true},
        {"a stored shadow and mirror moved to another calendar since",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             // C3 is neither selected nor read, so the rows leave the calendars the plan covers.
             in.stored(&LocalEventShadow::id, "vanished")->calendarIdentifier = "C3";
             in.stored(&EventMirror::mirrorKey, "vanished")->sourceCalendarID = "C3";
             in.context().save();
         }},
        {"a stored shadow's key changed since",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             // The mirror keeps its key, so the first event still has a stored mirror but no
             // shadow of its key.
             in.stored(&LocalEventShadow::id, in.keyOf(0))->id = "renamed";
             in.context().save();
         }},
        {"a stored shadow changed and not saved",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             // Left unsaved on purpose: a change that is just pending in the context must count as
             // well.
             in.stored(&LocalEventShadow::id, "vanished")->isTombstone = true;
         }},
        {"a vanished key current again",
         [](PlanInputs& in, const LocalMirrorPlan&) { in.keys.mirrorKeyMap[in.keyOf(1)] = "vanished"; }},
        {"an event of the other calendar moved into a selected one",
         [](PlanInputs& in, const LocalMirrorPlan&) {
             // Makes E5 eligible, so an event passed over in the first run has to be planned now.
             in.changeEvents(4, [](CalendarSourceEvent& e) { e.calendarIdentifier = "C1"; });
         }},
        {"a planned mirror and shadow stored since",
         [&](PlanInputs&, const LocalMirrorPlan& first) {
             container->mainContext().insert(first.newMirrors()[1]);
             container->mainContext().insert(first.newShadows()[1]);
         }},
        {"an edited event's new mirror and shadow stored in the run that made them", editThirdEvent, true,
         storeObjectsAt(2), true},
        {"an edited event's new mirror and shadow stored after the run that made them", editThirdEvent, true,
         storeObjectsAt(2)},
        {"an edited event's new mirror and shadow stored after a run that never ended", editThirdEvent, true,
         storeObjectsAt(2), false, false},
        {"a mirror and shadow handed on stored in a run that made others", editThirdEvent, true,
         storeObjectsAt(1), true},
    };
    // Each change follows the first run, and a run that planned what the first did.
    for (const bool settled : {false, true})
        for (const Case& c : cases) {
            // Names the case and the round in each failure message, as all cases share the checks
            // below.
            SCOPED_TRACE(std::string(c.name) + (settled ? ", settled" : ""));
            // New for each case, so no case can lean on what another one kept.
            KeptOccurrenceMirrors occurrences;
            KeptUploadMatches uploadMatches;
            CurrentKeyBook currentKeys;
            KeptVanishedRows vanishedRows;
            const KeptPlanning kept{occurrences, uploadMatches, currentKeys, vanishedRows};
            PlanInputs inputs;
            const LocalMirrorPlan first = inputs.plan(kept);
            occurrences.endRun();
            // A second run with the same inputs leaves state that was itself made from kept state,
            // which may differ from what a first run leaves.
            if (settled) {
                inputs.plan(kept);
                occurrences.endRun();
            }
            c.change(inputs, first);
            if (c.plannedBefore) {
                const LocalMirrorPlan planned = inputs.plan(kept);
                // The storing falls before or after the end of the run, depending on the case. The
                // kept state must notice the stored objects either way, and also when endRun was
                // not called at all.
                if (c.storedOfPlannedBefore && c.storedBeforeItsEnd)
                    c.storedOfPlannedBefore(inputs, planned);
                if (c.endedBefore)
                    occurrences.endRun();
                if (c.storedOfPlannedBefore && !c.storedBeforeItsEnd)
                    c.storedOfPlannedBefore(inputs, planned);
            }

            const LocalMirrorPlan second = inputs.plan(kept);
            occurrences.endRun();
            // The plan without kept state comes last, because it also moves on the stable key
            // answers that a later run from kept state would follow.
            EXPECT_EQ(planText(second), planText(inputs.plan(std::nullopt)));
            EXPECT_FALSE(anyTracked(second));
            if (std::string(c.name) == "nothing") {
                // The elements are shared pointers, so this demands the very same objects and not
                // merely equal ones: with nothing changed, the kept ones must be reused. Equal
                // text alone would also hold if each run built them again.
                EXPECT_TRUE(std::ranges::equal(second.newMirrors(), first.newMirrors()));
                EXPECT_TRUE(std::ranges::equal(second.newShadows(), first.newShadows()));
                EXPECT_EQ(second.currentKeys, first.currentKeys);
            }
        }
}
} // namespace
} // namespace tandri
