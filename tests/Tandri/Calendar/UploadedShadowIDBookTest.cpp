/*
 * Checks that UploadedShadowIDBook keeps its sets of uploaded and tombstone IDs right while the
 * stored shadows change between two calls. A test fills a store, asks a book through idsNow,
 * changes the store or switches to another one, and asks the same book again. The expected sets
 * come from a new book reading the same store or are written out. A shadow counts as uploaded once
 * it has an upload time, and an uploaded tombstone is in both sets.
 */
#include "Tandri/Calendar/UploadedShadowIDBook.h"

#include "Tandri/Model/ModelSchema.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace tandri::test_support {
namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;
using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;

// The shadow is only built here and belongs to no context until a caller inserts it. The two flags
// are independent, so a tombstone can be made with or without an upload time.
std::shared_ptr<LocalEventShadow> storedShadow(const std::string& id, bool uploaded, bool tombstone) {
    auto made = shadow(id, "E-" + id, 1740000000);
    if (uploaded)
        made->lastUploadedAt = unixDate(1740000100);
    made->isTombstone = tombstone;
    return made;
}

// Uploaded a and d, uploaded tombstone b, never uploaded c.
std::shared_ptr<platform::persistence::ModelContainer> storeWithShadows() {
    // A book asked about this store answers a, b and d as uploaded and b as tombstone. Shadow c is
    // there to gain an upload time later.
    auto container = makeModelContainer(true);
    for (const auto& stored : {storedShadow("a", true, false), storedShadow("b", true, true),
                               storedShadow("c", false, false), storedShadow("d", true, false)})
        container->mainContext().insert(stored);
    container->mainContext().save();
    return container;
}

std::vector<std::shared_ptr<const LocalEventShadow>> stored(ModelContext& context) {
    return context.fetchToRead(FetchDescriptor<LocalEventShadow>());
}

// Fetches the shadow for changing, unlike stored, which hands out const ones. The ID must be in
// the store, because front() on an empty result is undefined.
std::shared_ptr<LocalEventShadow> storedWithID(ModelContext& context, const std::string& id) {
    return context.fetch(FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, id)).front();
}

// Gives the stored shadows of the IDs the upload time by one setting of that field, as a run's stamp does.
void stampBySetting(ModelContext& context, const std::vector<std::string>& ids, platform::Date time) {
    // These shadows only carry the IDs to match by and are not inserted, so they add nothing to
    // the store.
    Shadows keyHolders;
    for (const auto& id : ids)
        keyHolders.push_back(storedShadow(id, false, false));
    std::vector<const LocalEventShadow*> found;
    // The callback gets null for an ID without a stored shadow, and such IDs are skipped.
    context.readEach(&LocalEventShadow::id, keyHolders, [&](std::size_t, const LocalEventShadow* object) {
        if (object)
            found.push_back(object);
    });
    context.saveSetting(&LocalEventShadow::lastUploadedAt, time, found);
}

// As a run asks: whether the context holds unsaved changes, before the shadows are handed out.
UploadedShadowIDBook::IDs idsNow(UploadedShadowIDBook& book, ModelContext& context) {
    // Needs its own statement: C++ does not fix the order in which call arguments are evaluated,
    // so inside the call below the flag could be read after the shadows were handed out.
    const bool unsaved = context.hasChanges();
    return book.ids(stored(context), context, unsaved);
}

// Sorting makes two sets comparable as lists whatever order they iterate in.
std::vector<std::string> sorted(const UploadedShadowIDBook::KeySet& set) {
    std::vector<std::string> ids(set.begin(), set.end());
    std::ranges::sort(ids);
    return ids;
}

// The uploaded IDs, then "/", then the tombstones'.
std::vector<std::string> sorted(const UploadedShadowIDBook::IDs& ids) {
    // The "/" keeps the two parts apart, so an ID that moves from one set to the other changes the
    // list. The store as first filled gives a, b, d, /, b.
    auto both = sorted(*ids.uploaded);
    both.push_back("/");
    std::ranges::copy(sorted(*ids.tombstones), std::back_inserter(both));
    return both;
}

TEST(UploadedShadowIDBookTest, KeptIDsFollowEveryChangeOfTheStoredShadows) {
    struct Case {
        const char* name;
        std::function<void(ModelContext&)> change;
    };
    // Each change must alter at least one of the sets. The starting list a, b, d, /, b becomes b,
    // d, /, b when a loses its upload time, and a, b, d, /, a, b when a turns tombstone.
    const std::vector<Case> cases{
        {"upload time taken away",
         [](auto& context) {
             storedWithID(context, "a")->lastUploadedAt.reset();
             context.save();
         }},
        {"upload time given",
         [](auto& context) {
             storedWithID(context, "c")->lastUploadedAt = unixDate(1740000200);
             context.save();
         }},
        {"upload time given by a setting",
         [](auto& context) { stampBySetting(context, {"c"}, unixDate(1740000200)); }},
        {"live shadow turned tombstone",
         [](auto& context) {
             storedWithID(context, "a")->isTombstone = true;
             context.save();
         }},
        {"tombstone turned live",
         [](auto& context) {
             storedWithID(context, "b")->isTombstone = false;
             context.save();
         }},
        {"shadow deleted",
         [](auto& context) {
             // A deleted shadow is no longer among those read, so the book has to notice d by its
             // absence.
             context.remove(storedWithID(context, "d"));
             context.save();
         }},
        {"uploaded shadow added",
         [](auto& context) {
             context.insert(storedShadow("e", true, true));
             context.save();
         }},
        {"shadow renamed",
         [](auto& context) {
             // One rename moves two IDs: a leaves the uploaded set and z enters it.
             storedWithID(context, "a")->id = "z";
             context.save();
         }},
        {"change not saved", [](auto& context) { storedWithID(context, "d")->lastUploadedAt.reset(); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto container = storeWithShadows();
        auto& context = container->mainContext();
        UploadedShadowIDBook kept;
        const auto before = idsNow(kept, context);
        // Copies the strings before the change, so the later check of the first answer does not
        // rest on the sets it is checking.
        const auto held = sorted(before);
        testCase.change(context);

        const auto patched = idsNow(kept, context);
        // This book has no earlier answer to build on, so it shows what a full reading of the
        // store gives.
        UploadedShadowIDBook whole;
        const auto fresh = idsNow(whole, context);
        EXPECT_NE(sorted(fresh), held);
        EXPECT_EQ(sorted(patched), sorted(fresh));
        // A caller still holding the last run's sets keeps them as they were.
        EXPECT_EQ(sorted(before), held);
        // Whoever follows the sets through the changed IDs finds every one that moved.
        if (!patched.changed)
            continue;
        // The earlier sets are walked too, because an ID that left is found only there. After the
        // rename, z is in the new sets and a in the old ones.
        for (const UploadedShadowIDBook::KeySet* set :
             {fresh.uploaded.get(), fresh.tombstones.get(), before.uploaded.get(), before.tombstones.get()}) {
            for (const auto& id : *set) {
                const bool moved = fresh.uploaded->contains(id) != before.uploaded->contains(id) ||
                                   fresh.tombstones->contains(id) != before.tombstones->contains(id);
                // The check runs one way: the changed IDs may name one that did not move, but must
                // not lack one that did.
                EXPECT_TRUE(!moved || patched.changed->contains(id)) << id;
            }
        }
    }
}

// A second upload changes the time but not who is uploaded. The first two checks compare pointers,
// so the book must hand back the very same set objects and not equal copies.
TEST(UploadedShadowIDBookTest, NewUploadTimesOfUploadedShadowsKeepTheSameSets) {
    auto container = storeWithShadows();
    auto& context = container->mainContext();
    UploadedShadowIDBook kept;
    const auto first = idsNow(kept, context);
    context.save(); // as a run's end does: the shadows it read are held no longer
    stampBySetting(context, {"a", "b"}, unixDate(1740000900));

    const auto second = idsNow(kept, context);
    EXPECT_EQ(second.uploaded, first.uploaded);
    EXPECT_EQ(second.tombstones, first.tombstones);
    // Must hold before the next line dereferences it. An empty set is expected here, not null,
    // since null would tell followers to start over.
    ASSERT_TRUE(second.changed);
    EXPECT_TRUE(second.changed->empty());
    EXPECT_EQ(sorted(*second.uploaded), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(sorted(*second.tombstones), (std::vector<std::string>{"b"}));
}

TEST(UploadedShadowIDBookTest, ShadowsOfAnotherStoreAreReadWhole) {
    auto container = storeWithShadows();
    auto other = makeModelContainer(true);
    other->mainContext().insert(storedShadow("x", true, false));
    other->mainContext().save();
    UploadedShadowIDBook kept;
    // The answer is dropped; the call is made so that the book has a, b and d of the first store
    // to keep, none of which may show up in the second answer.
    idsNow(kept, container->mainContext());

    const auto ids = idsNow(kept, other->mainContext());
    EXPECT_EQ(sorted(*ids.uploaded), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(ids.tombstones->empty());
}

} // namespace
} // namespace tandri::test_support
