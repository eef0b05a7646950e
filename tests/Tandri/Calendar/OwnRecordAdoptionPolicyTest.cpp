/*
 * Checks how calendar events are matched to cloud records that already exist for them, so that a
 * device writes to such a record instead of making a second one. SyncRun sets up two events, their
 * stable keys and a list of cloud records; each test adjusts those inputs and resolves them. The
 * result has three parts: new names by occurrence key, keys held back for now, and names taken
 * over from the cloud. An event that appears in none of them goes on under its own occurrence key.
 */
#include "Tandri/Calendar/OwnRecordAdoptionPolicy.h"

#include "Tandri/Calendar/CalendarFixtures.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace OwnRecordAdoptionPolicy;
using EventMirrorKeyPolicy::occurrenceKey;
using test_support::mirror;
using test_support::sourceEvent;
using test_support::unixDate;

// Two events of this device with stable keys s1:one and s2:two, and cloud
// records of the user's other devices.
struct SyncRun {
    // The batch is built from the two events, so they have to be declared before it.
    CalendarSourceEvent first = sourceEvent("E1", 100);
    CalendarSourceEvent second = sourceEvent("E2", 200);
    CalendarSourceEvents events{first, second};
    Inputs inputs;

    SyncRun() {
        // A pointer into this same object: a copied SyncRun would go on reading the events of the
        // one it was copied from, so the tests build theirs in place.
        inputs.events = &events;
        inputs.stableKeys = std::make_shared<const OccurrenceKeyMap>(
            OccurrenceKeyMap{{occurrenceKey(first), "s1:one"}, {occurrenceKey(second), "s1:two"}});
        inputs.cloudListFetched = true;
        inputs.stableKeysReliable = true;
        // The calendar that counts as this device's own; records added with the default
        // "phone-calendar" therefore belong to another device.
        inputs.deviceCalendars = {"C1"};
    }

    // Hands back the record it has put in the list. Both are the same object, so a test can still
    // mark it deleted afterwards and the resolution sees that.
    std::shared_ptr<EventMirror> addCloudRecord(const std::string& name, const std::string& stableKey,
                                                const std::string& sourceCalendarID = "phone-calendar") {
        auto record = mirror(name, 100, sourceCalendarID);
        record->stableKey = stableKey;
        inputs.cloudMirrors.push_back(record);
        return record;
    }

    std::string firstKey() const { return occurrenceKey(first); }
    std::string secondKey() const { return occurrenceKey(second); }
    Resolution resolve() const { return resolveRecordNames(inputs); }
};

TEST(OwnRecordAdoptionPolicyTest, PreferredRecordName) {
    struct Case {
        std::vector<std::string> names;
        std::unordered_set<std::string> avoided;
        std::optional<std::string> preferred;
    };
    // Three rules in order of weight: a name without the "mac:" prefix wins, then one that is not
    // avoided, then the first in text order. So {"a", "mac:b"} gives "a" even when "a" is avoided,
    // while {"a", "b"} then gives "b". Text order goes by character code, which puts "B" before
    // "a".
    const Case cases[] = {
        {{}, {}, std::nullopt},
        {{"only"}, {}, "only"},
        {{"mac:a", "b"}, {}, "b"},
        {{"c", "b", "mac:a"}, {}, "b"},
        {{"mac:b", "mac:a"}, {}, "mac:a"},
        {{"a", "b"}, {"a"}, "b"},
        {{"a", "mac:b"}, {"a"}, "a"},
        {{"B", "a"}, {}, "B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferredRecordName(c.names, c.avoided), c.preferred);
}

TEST(OwnRecordAdoptionPolicyTest, WithoutCloudRecordsEveryEventKeepsItsKey) {
    SyncRun run;
    // An inherited key comes through unchanged as the event's name; the second event has none and
    // gets no entry.
    run.inputs.inheritedKeys = {{run.firstKey(), "C1:E0:100"}};
    EXPECT_EQ(run.resolve(), (Resolution{run.inputs.inheritedKeys, {}, {}}));
}

TEST(OwnRecordAdoptionPolicyTest, APhoneWithoutTrustworthyCloudKeysHoldsEveryEventWithoutARecord) {
    SyncRun run;
    run.inputs.stableKeysReliable = false;
    // A record that belongs to neither event. With stable keys that cannot be relied on, its
    // presence does not show that the events have no record, so both are held and neither gets a
    // name.
    run.addCloudRecord("C9:E9:900", "");
    const Resolution resolution = run.resolve();
    EXPECT_EQ(resolution.heldKeys, (std::unordered_set<std::string>{run.firstKey(), run.secondKey()}));
    EXPECT_TRUE(resolution.keyMap.empty());
}

TEST(OwnRecordAdoptionPolicyTest, AMacNamesRecordsOfItsOwn) {
    SyncRun run;
    run.inputs.onMac = true;
    run.inputs.inheritedKeys = {{run.secondKey(), "mac:C9:E2:200"}};
    const Resolution resolution = run.resolve();
    // The first event gets the prefix put before its own key. The inherited name already has it
    // and is passed on as it is, not prefixed a second time.
    EXPECT_EQ(resolution.keyMap, (OccurrenceKeyMap{{run.firstKey(), "mac:" + run.firstKey()},
                                                   {run.secondKey(), "mac:C9:E2:200"}}));
    EXPECT_TRUE(resolution.heldKeys.empty());
    EXPECT_TRUE(resolution.adoptedNames.empty());
}

TEST(OwnRecordAdoptionPolicyTest, AMacWithoutTrustworthyCloudKeysHoldsAllButUploadedTombstones) {
    SyncRun run;
    run.inputs.onMac = true;
    run.inputs.cloudListFetched = false;
    run.inputs.stableKeysReliable = false;
    run.inputs.uploadedTombstoneKeys = std::make_shared<const std::unordered_set<std::string>>(
        std::unordered_set<std::string>{run.secondKey()});
    const Resolution resolution = run.resolve();
    // The second event's key is among the uploaded tombstones, so it is not held. It gets no
    // "mac:" name either, so it keeps its plain key.
    EXPECT_EQ(resolution.heldKeys, (std::unordered_set<std::string>{run.firstKey()}));
    EXPECT_TRUE(resolution.keyMap.empty());
}

TEST(OwnRecordAdoptionPolicyTest, AdoptsTheCloudRecordOfTheSameStableKey) {
    struct Case {
        const char* name;
        std::vector<std::string> recordNames;
        std::string adopted;
    };
    const Case cases[] = {
        {"the name without the Mac prefix", {"mac:C1:E1:100", "phone:E1"}, "phone:E1"},
        {"the first in text order", {"phone-b", "phone-a"}, "phone-a"},
        {"a Mac name when there is no other", {"mac:other"}, "mac:other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRun run;
        for (const std::string& name : c.recordNames)
            run.addCloudRecord(name, "s1:one");
        const Resolution resolution = run.resolve();
        // One entry only: the second event has no record in the cloud and stays under its own key,
        // although records for the first are there.
        EXPECT_EQ(resolution.keyMap, (OccurrenceKeyMap{{run.firstKey(), c.adopted}}));
        EXPECT_EQ(resolution.adoptedNames, (std::unordered_set<std::string>{c.adopted}));
        EXPECT_TRUE(resolution.heldKeys.empty());
    }
}

TEST(OwnRecordAdoptionPolicyTest, OnAMacRecordsOfItsOwnCalendarsComeLast) {
    SyncRun run;
    run.inputs.onMac = true;
    run.addCloudRecord("a-own", "s1:one", "C1");
    run.addCloudRecord("b-phone", "s1:one");
    // By text order "a-own" would win, but it comes from calendar C1, which is on this Mac, so the
    // record from elsewhere goes first. Off the Mac the calendar makes no difference and text
    // order decides.
    EXPECT_EQ(run.resolve().keyMap.at(run.firstKey()), "b-phone");
    run.inputs.onMac = false;
    EXPECT_EQ(run.resolve().keyMap.at(run.firstKey()), "a-own");
}

TEST(OwnRecordAdoptionPolicyTest, ARecordUnderTheOwnKeyIsKept) {
    SyncRun run;
    run.addCloudRecord(run.firstKey(), "s1:one");
    run.addCloudRecord("zz-other", "s1:one");
    const Resolution resolution = run.resolve();
    // Keeping the own key needs no entry, and since nothing was taken over from another record,
    // adoptedNames stays empty too.
    EXPECT_TRUE(resolution.keyMap.empty());
    EXPECT_TRUE(resolution.adoptedNames.empty());
}

TEST(OwnRecordAdoptionPolicyTest, AStableKeySharedWithinTheRunHasNoCandidates) {
    SyncRun run;
    // The map is shared as const, so it is copied, changed and put back as a new one.
    OccurrenceKeyMap stableKeys = *run.inputs.stableKeys;
    stableKeys[run.secondKey()] = "s1:one";
    run.inputs.stableKeys = std::make_shared<const OccurrenceKeyMap>(std::move(stableKeys));
    run.addCloudRecord("phone:E1", "s1:one");
    // Both events now claim s1:one, so nothing tells which of them "phone:E1" belongs to. Neither
    // adopts it: off the Mac they keep their own keys, on a Mac they are named as if the cloud had
    // no record.
    EXPECT_EQ(run.resolve(), (Resolution{{}, {}, {}}));
    run.inputs.onMac = true;
    EXPECT_EQ(run.resolve().keyMap.at(run.firstKey()), "mac:" + run.firstKey());
}

TEST(OwnRecordAdoptionPolicyTest, AnAdoptedNameNeverGoesToTwoEvents) {
    // The cloud record of the first event is named like the second event's key.
    SyncRun run;
    run.addCloudRecord(run.secondKey(), "s1:one");
    // Adopting would put both events on one record, because the second event still uses that name
    // as its own key. The first one therefore keeps its own key.
    EXPECT_EQ(run.resolve(), (Resolution{{}, {}, {}}));

    // Without trustworthy stable keys the first event waits instead.
    run.inputs.stableKeysReliable = false;
    run.inputs.onMac = true;
    // Sets the second event up to keep its key: its candidates are all deleted and its key was
    // uploaded, the state that OnlyDeletedCandidates covers. That leaves the first event's one
    // candidate name taken.
    run.inputs.uploadedKeys = std::make_shared<const std::unordered_set<std::string>>(
        std::unordered_set<std::string>{run.secondKey()});
    run.addCloudRecord("other", "s1:two");
    run.inputs.cloudMirrors.back()->deletedAt = unixDate(0);
    run.inputs.cloudMirrors.push_back(mirror(run.secondKey(), 200));
    run.inputs.cloudMirrors.back()->stableKey = "s1:two";
    run.inputs.cloudMirrors.back()->deletedAt = unixDate(0);
    const Resolution resolution = run.resolve();
    EXPECT_EQ(resolution.heldKeys, (std::unordered_set<std::string>{run.firstKey()}));
    EXPECT_TRUE(resolution.keyMap.empty());
}

TEST(OwnRecordAdoptionPolicyTest, UploadedTombstoneKeys) {
    SyncRun run;
    run.inputs.uploadedTombstoneKeys = std::make_shared<const std::unordered_set<std::string>>(
        std::unordered_set<std::string>{run.firstKey()});
    run.addCloudRecord("phone:E1", "s1:one");

    run.inputs.cloudListFetched = false;
    // As long as the list was not fetched, a tombstoned key stays as it is, even with a live
    // record of the same stable key at hand.
    EXPECT_EQ(run.resolve(), (Resolution{{}, {}, {}}));

    // Fetched, and the cloud still has the tombstoned key: the other name, not as an adoption.
    run.inputs.cloudListFetched = true;
    // This mirror is given no stable key, so it is found by its name and is not a candidate for
    // s1:one.
    auto tombstone = mirror(run.firstKey(), 100, "C1");
    tombstone->deletedAt = unixDate(0);
    run.inputs.cloudMirrors.push_back(tombstone);
    const Resolution resolution = run.resolve();
    EXPECT_EQ(resolution.keyMap, (OccurrenceKeyMap{{run.firstKey(), "phone:E1"}}));
    EXPECT_TRUE(resolution.adoptedNames.empty());

    // Fetched, and the key unknown to the cloud: an ordinary adoption.
    run.inputs.cloudMirrors.pop_back();
    EXPECT_EQ(run.resolve().adoptedNames, (std::unordered_set<std::string>{"phone:E1"}));
}

TEST(OwnRecordAdoptionPolicyTest, OnlyDeletedCandidates) {
    SyncRun run;
    run.addCloudRecord(run.firstKey(), "s1:one")->deletedAt = unixDate(0);
    run.addCloudRecord("phone:E1", "s1:one")->deletedAt = unixDate(0);
    run.inputs.uploadedKeys = std::make_shared<const std::unordered_set<std::string>>(
        std::unordered_set<std::string>{run.firstKey()});
    // With every candidate deleted, the upload history decides. Having uploaded its own key, the
    // event goes on under it; with an empty history the same records give a different resolution.
    EXPECT_EQ(run.resolve(), (Resolution{{}, {}, {}}));
    run.inputs.uploadedKeys = std::make_shared<const std::unordered_set<std::string>>();
    EXPECT_EQ(run.resolve(), (Resolution{{}, {run.firstKey()}, {}}));
}

} // namespace
} // namespace tandri
