/*
 * Checks that a DeletedMirrorKeys object which has already answered gives the same keys as a new
 * one once the stored mirrors change. The expected set holds the keys of one member's mirrors
 * whose deletedAt is set. The cases run on a store in a temporary directory, so a change can come
 * through the main context, saved or not, or through a second container on the same path.
 */
#include "Tandri/Calendar/DeletedMirrorKeys.h"

#include "Platform/Foundation/MainActor.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelConfiguration;
using platform::persistence::ModelContainer;
using platform::persistence::ModelContext;

// The id is set apart from the key so that two mirrors can share one key, as b1 and b2 do with kb.
std::shared_ptr<EventMirror> storedMirror(const std::string& id, const std::string& key,
                                          const std::string& owner, bool deleted) {
    auto made = mirror(key, 1740000000);
    made->id = id;
    made->ownerMemberID = owner;
    if (deleted)
        made->deletedAt = unixDate(1740000500);
    return made;
}

// The id must belong to a mirror the context can see, since front() on an empty result is
// undefined. Setting a field through the returned pointer edits the context's own object, so
// save() and rollback() apply to it.
std::shared_ptr<EventMirror> withID(ModelContext& context, const std::string& id) {
    return context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::id, id)).front();
}

std::set<std::string> freshKeys(const std::string& memberID, ModelContext& context) {
    DeletedMirrorKeys whole;
    return whole.keysOf(memberID, context);
}

// Own tombstones a and b (b twice), own live c, the partner's tombstone p.
struct Store {
    // Declared before the container because members are built in this order and destroyed in
    // reverse: the path is there when the container opens it and outlives the container.
    TemporaryDirectory directory;
    ModelContainer container{modelSchema(), ModelConfiguration{.url = directory / "store"}};
    ModelContext& context = container.mainContext();
    Store() {
        for (const auto& stored :
             {storedMirror("a", "ka", "_me", true), storedMirror("b1", "kb", "_me", true),
              storedMirror("b2", "kb", "_me", true), storedMirror("c", "kc", "_me", false),
              storedMirror("p", "kp", "_partner", true)})
            context.insert(stored);
        context.save();
    }
};

TEST(DeletedMirrorKeysTest, KeptKeysFollowEveryChangeOfTheStoredMirrors) {
    struct Case {
        const char* name;
        std::function<void(Store&)> change;
    };
    const auto saved = [](auto edit) {
        return [edit](Store& store) {
            edit(store.context);
            store.context.save();
        };
    };
    const std::vector<Case> cases{
        {"tombstone added",
         saved([](auto& context) { context.insert(storedMirror("d", "kd", "_me", true)); })},
        {"tombstone brought back", saved([](auto& context) { withID(context, "a")->deletedAt.reset(); })},
        {"live mirror deleted",
         saved([](auto& context) { withID(context, "c")->deletedAt = unixDate(1740000900); })},
        {"tombstone removed", saved([](auto& context) { context.remove(withID(context, "a")); })},
        {"both tombstones of a key removed", saved([](auto& context) {
             // Removing just one of the two would leave kb in the set, and the check below that
             // the case changes the answer would fail.
             context.remove(withID(context, "b1"));
             context.remove(withID(context, "b2"));
         })},
        {"tombstone rekeyed", saved([](auto& context) { withID(context, "a")->mirrorKey = "kz"; })},
        {"tombstone handed to the partner",
         saved([](auto& context) { withID(context, "a")->ownerMemberID = "_partner"; })},
        {"partner's tombstone taken over",
         saved([](auto& context) { withID(context, "p")->ownerMemberID = "_me"; })},
        {"change not saved",
         [](Store& store) { withID(store.context, "c")->deletedAt = unixDate(1740000900); }},
        {"another connection's write",
         [](Store& store) {
             ModelContainer other(modelSchema(), ModelConfiguration{.url = store.directory / "store"});
             other.mainContext().insert(storedMirror("e", "ke", "_me", true));
             other.mainContext().save();
             platform::MainActor::shared().runUntilIdle(); // the main context's read of this turn ends
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Store store;
        DeletedMirrorKeys kept;
        const auto before = kept.keysOf("_me", store.context);
        EXPECT_EQ(before, (std::set<std::string>{"ka", "kb"}));
        testCase.change(store);

        const auto fresh = freshKeys("_me", store.context);
        // Without this, a case that changes nothing would pass even if the kept keys were never
        // read again. Adding d, for example, turns {ka, kb} into {ka, kb, kd}.
        EXPECT_NE(fresh, before);
        EXPECT_EQ(kept.keysOf("_me", store.context), fresh);
    }
}

TEST(DeletedMirrorKeysTest, KeysOfAnotherMemberOrKeptBeforeAnUnsavedChangeAreReadAgain) {
    Store store;
    DeletedMirrorKeys kept;
    // Fills the object with the keys of _me first, so the next answer is wrong if it is kept
    // without regard to the member.
    kept.keysOf("_me", store.context);
    EXPECT_EQ(kept.keysOf("_partner", store.context), (std::set<std::string>{"kp"}));

    // What an unsaved change showed is not kept once it is rolled back.
    withID(store.context, "c")->deletedAt = unixDate(1740000900);
    EXPECT_EQ(kept.keysOf("_me", store.context), (std::set<std::string>{"ka", "kb", "kc"}));
    store.context.rollback();
    EXPECT_EQ(kept.keysOf("_me", store.context), (std::set<std::string>{"ka", "kb"}));
}

} // namespace
} // namespace tandri::test_support
