/*
 * Stamps a planned list of shadows into a store several times over and checks that going through
 * what the last stamp met gives the same rows as doing without that shortcut. Two stores usually
 * run side by side, differing in one respect: whether they keep what was met, or how the schema
 * stores upload times. Both go through the same change after the first stamp, and their rows are
 * compared in the live context and in the file opened anew. One table of changes serves three of
 * the tests. The last two tests make SQLite refuse an update and check what the failed stamp
 * leaves behind.
 */
#include "Platform/Foundation/MainActor.h"
#include "Platform/Persistence/PersistenceError.h"
#include "Platform/Sqlite/Connection.h"
#include "Tandri/Calendar/KeptShadowStamps.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Sync/SyncLocalStore.h"
#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"
#include "tests/Tandri/Sync/StoredShadowRows.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace tandri::test_support {
namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContainer;
using platform::persistence::ModelContext;
using Shadows = SyncLocalStore::Shadows;

// Base time in seconds. Stamps use before + 100, + 200 and + 300, so each one differs from the
// stored times and from the stamp before it.
constexpr double before = 1740000000;
// Large enough for the places the table below uses: the highest is 30, and the longest erase takes
// 23 and leaves 17.
constexpr std::size_t plannedCount = 40;

// Each call makes a container of its own, so opening a file a second time shows what was saved and
// not what the first container holds in memory. The schema must be the one the file was written
// with.
std::shared_ptr<ModelContainer>
openStore(const std::filesystem::path& file,
          std::shared_ptr<const platform::persistence::Schema> schema = modelSchema()) {
    return std::make_shared<ModelContainer>(std::move(schema),
                                            platform::persistence::ModelConfiguration{false, file});
}

// The model as stored with every upload time in its row.
std::shared_ptr<const platform::persistence::Schema> timesInRows() {
    return std::make_shared<const platform::persistence::Schema>(modelSchema()->ungrouped());
}

std::string idAt(std::size_t i) {
    return "s" + std::to_string(i);
}

// A store of the planned shadows as they are stored, every other one
// uploaded, and a tombstone no run plans; its own planned objects, kept as a
// planning keeps an unchanged occurrence's, and what its stamps met.
struct StampedStore {
    // The order of these members matters. The container's initializer uses the directory, through
    // file(), and the schema, so both must be built before it; on destruction the container goes
    // before the directory.
    TemporaryDirectory directory;
    std::shared_ptr<const platform::persistence::Schema> schema;
    std::shared_ptr<ModelContainer> container = openStore(file(), schema);
    Shadows planned;
    KeptShadowStamps kept;
    // Stored objects someone still holds.
    Shadows held;

    explicit StampedStore(std::shared_ptr<const platform::persistence::Schema> schema = modelSchema())
        : schema(std::move(schema)) {
        auto& context = container->mainContext();
        for (std::size_t i = 0; i < plannedCount; ++i) {
            planned.push_back(
                shadow(idAt(i), "E" + std::to_string(i), before + static_cast<double>(i), "f1"));
            // A copy, so a later change to the planned object reaches the store through a stamp
            // and not by sharing.
            auto stored = std::make_shared<LocalEventShadow>(*planned.back());
            // Odd numbers are uploaded: s1 has a time and s0 has none, so the first stamp meets
            // both kinds.
            if (i % 2)
                stored->lastUploadedAt = unixDate(before);
            context.insert(stored);
        }
        // Not in the planned list, so no stamp may move its time away from before.
        auto tombstone = shadow("gone", "Eg", before, "f1");
        tombstone->isTombstone = true;
        tombstone->lastUploadedAt = unixDate(before);
        context.insert(tombstone);
        context.save();
    }
    std::filesystem::path file() const { return directory / "shadows.store"; }
    ModelContext& context() { return container->mainContext(); }
    // The number is that of the id, not a place in the planned list, so storedOf(5) is s5 even
    // after the list has shifted. The row must exist, as front() is taken unchecked.
    std::shared_ptr<LocalEventShadow> storedOf(std::size_t i) {
        return context()
            .fetch(FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, idAt(i)))
            .front();
    }
    // With what the last stamp met, or looking every shadow up as the first stamp does.
    void stamp(double at, bool keeping) {
        // A null pointer in place of the kept matches makes the stamp look each shadow up.
        SyncLocalStore::upsertShadows(planned, context(), SyncLocalStore::UploadedShadows::overwrite,
                                      unixDate(at), keeping ? &kept : nullptr);
    }
};

// What happens between two stamps, and the planned shadows the second then
// does not meet through what the first met, as places in the planned list.
struct Between {
    const char* name;
    // Some tests run this on both stores of a pair, so it has to work through the store it is
    // given and have the same effect on each.
    std::function<void(StampedStore&)> happen;
    std::set<std::size_t> unmet;
    // When set, no planned shadow at all may be met and unmet is not consulted. One unsaved change
    // in the context is enough for that.
    bool noneMet = false;
};

std::vector<Between> betweenStamps() {
    const std::set<std::size_t> none;
    return {
        {"nothing", [](StampedStore&) {}, none},
        {"some planned shadows are new objects, one new, one gone",
         [](StampedStore& store) {
             auto changed = std::make_shared<LocalEventShadow>(*store.planned[3]);
             changed->fingerprint = "f2";
             store.planned[3] = changed;
             // An equal copy is still a new object, and the table expects it unmet: the same
             // fields do not make it the planned shadow met before.
             store.planned[10] = std::make_shared<LocalEventShadow>(*store.planned[10]);
             store.planned.erase(store.planned.begin() + 20);
             store.planned.insert(store.planned.begin() + 5, shadow("new", "En", before, "f1"));
         },
         // After the insert at 5 and the erase of the old 20: 3, the new one at 5, the copy at 11.
         {3, 5, 11}},
        {"more shadows gone in a row than are sought ahead",
         [](StampedStore& store) {
             // Takes out places 2 to 24, so s25 follows s1 directly. The 17 that remain must still
             // be met.
             store.planned.erase(store.planned.begin() + 2, store.planned.begin() + 25);
         },
         none},
        {"a planned shadow's address under another owner, its fields changed",
         [](StampedStore& store) {
             const auto old = store.planned[12];
             old->fingerprint = "f2";
             // Same address, but a new owner with its own control block. The deleter frees nothing
             // and merely keeps the old object alive through its capture. A check of the address
             // alone would accept this shadow although its fingerprint has changed.
             store.planned[12] = std::shared_ptr<LocalEventShadow>(old.get(), [old](LocalEventShadow*) {});
         },
         {12}},
        {"a stored row written since",
         [](StampedStore& store) {
             store.storedOf(5)->fingerprint = "x";
             store.context().save();
         },
         {5}},
        {"a stored row deleted",
         [](StampedStore& store) {
             store.context().remove(store.storedOf(6));
             store.context().save();
         },
         {6}},
        {"a stored row deleted and added again, its object still held",
         [](StampedStore& store) {
             // Holding the deleted object keeps its memory in use, so the row added again is a
             // different object at a different address.
             store.held.push_back(store.storedOf(7));
             store.context().remove(store.held.back());
             store.context().save();
             auto again = std::make_shared<LocalEventShadow>(*store.planned[7]);
             again->fingerprint = "y";
             store.context().insert(again);
             store.context().save();
         },
         {7}},
        {"a stored shadow replaced by an insert of its id",
         [](StampedStore& store) {
             // Nothing is removed first: the insert carries an id that is already stored, and the
             // object met earlier no longer stands for that row.
             auto replacing = std::make_shared<LocalEventShadow>(*store.planned[8]);
             replacing->fingerprint = "r";
             store.context().insert(replacing);
             store.context().save();
         },
         {8}},
        {"a change, an insert and a delete rolled back",
         [](StampedStore& store) {
             // After the rollback the rows stand as they were saved, so each planned shadow is
             // still met.
             store.storedOf(5)->fingerprint = "x";
             store.context().insert(shadow("new", "En", before, "f1"));
             store.context().remove(store.storedOf(6));
             store.context().rollback();
         },
         none},
        {"a stored row deleted, then more shadows dropped unsaved than the context tells of",
         [](StampedStore& store) {
             store.context().remove(store.storedOf(6));
             store.context().save();
             // These ids are dropped by the rollback and never reach the file. The delete of s6,
             // saved before them, must still be noticed behind so many dropped objects.
             for (std::size_t i = 0; i < 5000; ++i)
                 store.context().insert(shadow("u" + std::to_string(i), "Eu", before, "f1"));
             store.context().rollback();
         },
         {6}},
        {"a shadow planned twice, changed where it comes first",
         [](StampedStore& store) {
             auto changed = std::make_shared<LocalEventShadow>(*store.planned[30]);
             changed->fingerprint = "f2";
             // The changed s30 now stands at place 0 and the old one moves from 30 to 31. Both
             // name the same stored row, yet the old object is still met there, so only place 0 is
             // unmet.
             store.planned.insert(store.planned.begin(), changed);
         },
         {0}},
        {"a stored shadow changed and not saved",
         [](StampedStore& store) { store.storedOf(9)->fingerprint = "unsaved"; }, none, true},
        {"the store opened afresh",
         [](StampedStore& store) { store.container = openStore(store.file(), store.schema); }, none, true},
        {"another context writes",
         [](StampedStore& store) {
             // A second container over the same file writes behind the back of the store's own
             // context, so none of the earlier matches can be relied on. The new shadow planned
             // below already has a row by then, written with f1 where the plan says f3.
             auto other = openStore(store.file(), store.schema);
             auto& context = other->mainContext();
             context.fetch(FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, idAt(8)))
                 .front()
                 ->fingerprint = "z";
             context.insert(shadow("new", "En", before, "f1"));
             context.save();
             store.planned.push_back(shadow("new", "En", before, "f3"));
         },
         none, true},
    };
}

TEST(ShadowStamp, AStampThroughWhatTheLastOneMetStoresWhatLookingEveryShadowUpStores) {
    for (const Between& between : betweenStamps()) {
        SCOPED_TRACE(between.name);
        StampedStore keeping;
        StampedStore lookingUp;
        // The first stamp has nothing kept to go by, the second has to cope with the change, and
        // the third goes by what the second kept.
        for (const double at : {before + 100, before + 200, before + 300}) {
            keeping.stamp(at, true);
            lookingUp.stamp(at, false);
            EXPECT_EQ(storedShadowRows(keeping.context()), storedShadowRows(lookingUp.context())) << at;
            // Fresh containers read the files, so a value that was changed in memory but not saved
            // shows up here.
            EXPECT_EQ(storedShadowRows(openStore(keeping.file())->mainContext()),
                      storedShadowRows(openStore(lookingUp.file())->mainContext()))
                << "as the files hold them";
            if (at == before + 100) {
                between.happen(keeping);
                between.happen(lookingUp);
            }
        }
        // One entry for each planned shadow, counting those that had to be looked up, so places in
        // the two lists agree.
        EXPECT_EQ(keeping.kept.size(), keeping.planned.size());
    }
}

TEST(ShadowStamp, AStampMeetsWhatTheLastOneMetUnlessItsRowOrPlannedShadowChanged) {
    for (const Between& between : betweenStamps()) {
        SCOPED_TRACE(between.name);
        StampedStore store;
        store.stamp(before + 100, true);
        between.happen(store);
        // Answers place by place for the planned list as it is now; an entry without a stored
        // shadow is one the stamp has to look up.
        const auto met = store.kept.begin(store.planned, store.context());
        ASSERT_EQ(met.size(), store.planned.size());
        std::set<std::size_t> unmet;
        for (std::size_t i = 0; i < met.size(); ++i) {
            if (!met[i].stored)
                unmet.insert(i);
            else
                EXPECT_EQ(met[i].stored->id, store.planned[i]->id) << i;
        }
        if (between.noneMet)
            EXPECT_EQ(unmet.size(), met.size());
        else
            EXPECT_EQ(unmet, between.unmet);
        EXPECT_EQ(store.kept.size(), 0u) << "a stamp begun forgets what the last one met";
    }
}

// What a stamp meets comes from the last keep alone, not from an earlier one.
TEST(ShadowStamp, AStampMeetsNothingAfterAKeepThatMetNothing) {
    StampedStore store;
    store.stamp(before + 100, true);
    // Keeps a list of empty matches. Those of the first stamp would still hold for this store, so
    // a begin that fell back on them would find shadows here.
    store.kept.keep(store.planned, std::vector<KeptShadowStamps::Met>(store.planned.size()), store.context());
    const auto met = store.kept.begin(store.planned, store.context());
    ASSERT_EQ(met.size(), store.planned.size());
    for (std::size_t i = 0; i < met.size(); ++i)
        EXPECT_EQ(met[i].stored, nullptr) << i;
}

// The upload times the stamp moves a group of rows at a time to are the
// times one kept in every row holds, in memory and in the file; a tombstone
// no run plans keeps its time.
TEST(ShadowStamp, AStampStoresTheTimesEveryRowWouldHold) {
    for (const Between& between : betweenStamps()) {
        SCOPED_TRACE(between.name);
        StampedStore grouped;
        // Both stores go through what they met; they differ in the schema alone, which here keeps
        // each time in its row.
        StampedStore inRows(timesInRows());
        for (const double at : {before + 100, before + 200, before + 300}) {
            grouped.stamp(at, true);
            inRows.stamp(at, true);
            EXPECT_EQ(storedShadowRows(grouped.context()), storedShadowRows(inRows.context())) << at;
            EXPECT_EQ(storedShadowRows(openStore(grouped.file())->mainContext()),
                      storedShadowRows(openStore(inRows.file(), inRows.schema)->mainContext()))
                << "as the files hold them";
            if (at == before + 100) {
                between.happen(grouped);
                between.happen(inRows);
            }
        }
        // One store is enough, since the comparisons above have already shown both to hold the
        // same rows.
        const auto gone = grouped.context().fetchToRead(
            FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, std::string("gone")));
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone.front()->lastUploadedAt, unixDate(before));
    }
}

// A stamp that would only move groups and fails leaves every time as it was.
TEST(ShadowStamp, AFailedStampOfWholeGroupsLeavesEveryTime) {
    StampedStore grouped;
    StampedStore inRows(timesInRows());
    // This puts the planned shadows at one common time, so the next stamp has nothing but times to
    // change.
    for (StampedStore* store : {&grouped, &inRows})
        store->stamp(before + 100, true);
    const auto stamped = storedShadowRows(grouped.context());
    {
        // A connection beside the store's own plants a trigger that aborts updates of the table of
        // upload times. The block ends with the trigger dropped and the connection closed, before
        // the file is opened again.
        platform::sqlite::Connection refusing(grouped.file().string());
        refusing.execute("CREATE TRIGGER refuse BEFORE UPDATE ON \"LocalEventShadow:lastUploadedAt\" BEGIN "
                         "SELECT RAISE(ABORT, 'refused'); END");
        platform::MainActor::shared().runUntilIdle(); // the stamp reads the file as it is now
        EXPECT_THROW(grouped.stamp(before + 200, true), platform::persistence::PersistenceError);
        refusing.execute("DROP TRIGGER refuse");
    }
    // The times of before + 100 must stand in memory as well as in the file, or the context would
    // hold times that were never saved.
    EXPECT_EQ(storedShadowRows(grouped.context()), stamped);
    EXPECT_EQ(storedShadowRows(openStore(grouped.file())->mainContext()), stamped);
    // The store with times in its rows never saw the refused stamp at before + 200, so equal rows
    // after this one show that the failure left no trace.
    for (StampedStore* store : {&grouped, &inRows})
        store->stamp(before + 300, true);
    EXPECT_EQ(storedShadowRows(grouped.context()), storedShadowRows(inRows.context()));
    EXPECT_EQ(storedShadowRows(openStore(grouped.file())->mainContext()), storedShadowRows(inRows.context()));
}

// A stamp whose save fails writes nothing and leaves every stored shadow as
// it was; the next one writes what one after no failure would.
TEST(ShadowStamp, AFailedStampLeavesTheStoreAndTheNextStampWritesAsUsual) {
    StampedStore keeping;
    StampedStore lookingUp;
    keeping.stamp(before + 100, true);
    lookingUp.stamp(before + 100, false);
    const auto stamped = storedShadowRows(keeping.context());
    // A new fingerprint gives the next stamp a row to rewrite, and that update runs into the
    // trigger on the shadow table. Both stores get the change so that their plans stay equal.
    for (StampedStore* store : {&keeping, &lookingUp}) {
        auto changed = std::make_shared<LocalEventShadow>(*store->planned[4]);
        changed->fingerprint = "f2";
        store->planned[4] = changed;
    }
    {
        platform::sqlite::Connection refusing(keeping.file().string());
        refusing.execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON \"LocalEventShadow\" BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
        EXPECT_THROW(keeping.stamp(before + 200, true), platform::persistence::PersistenceError);
        refusing.execute("DROP TRIGGER refuse");
    }
    EXPECT_EQ(storedShadowRows(openStore(keeping.file())->mainContext()), stamped);
    // The shadow written whole stays a pending change, as after any failed save.
    for (const auto& stored : keeping.context().fetchToRead(FetchDescriptor<LocalEventShadow>()))
        if (stored->id != idAt(4)) {
            // The tombstone stays at before and the others at before + 100, not at the refused
            // before + 200.
            EXPECT_EQ(stored->lastUploadedAt, unixDate(stored->id == "gone" ? before : before + 100))
                << stored->id << " keeps its time";
        }

    // The looking-up store skips the time of the failed stamp, so it shows what a store without a
    // failure would hold now.
    keeping.stamp(before + 300, true);
    lookingUp.stamp(before + 300, false);
    EXPECT_EQ(storedShadowRows(keeping.context()), storedShadowRows(lookingUp.context()));
    // Sets one store's file against the other's memory, which shows that the change left pending
    // for s4 has been saved too.
    EXPECT_EQ(storedShadowRows(openStore(keeping.file())->mainContext()),
              storedShadowRows(lookingUp.context()));
}

} // namespace
} // namespace tandri::test_support
