#include "Tandri/Sync/SyncLocalStore.h"

#include "Tandri/Model/ModelSchema.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <gtest/gtest.h>
#include <map>

namespace tandri::test_support {
namespace {

using platform::persistence::FetchDescriptor;
using Mirrors = SyncLocalStore::Mirrors;

std::shared_ptr<EventMirror> titled(const std::string& key, const std::string& title,
                                    const std::string& owner = "_owner") {
    auto made = mirror(key, 1740000000);
    made->title = title;
    made->ownerMemberID = owner;
    made->id = owner + "-" + key;
    return made;
}

// Every stored mirror as owner, key and title, in store order.
std::vector<std::string> storedMirrors(platform::persistence::ModelContext& context) {
    std::vector<std::string> rows;
    for (const auto& stored : context.fetch(FetchDescriptor<EventMirror>()))
        rows.push_back(stored->ownerMemberID + " " + stored->mirrorKey + " " + stored->title);
    return rows;
}

// A store with the own mirrors a, b and c and the partner's copy of key a.
std::shared_ptr<platform::persistence::ModelContainer> storeWithMirrors() {
    auto container = makeModelContainer(true);
    auto& context = container->mainContext();
    for (const auto& stored :
         {titled("a", "A"), titled("b", "B"), titled("c", "C"), titled("a", "P", "_partner")})
        context.insert(stored);
    context.save();
    return container;
}

// The run's list: b changed, c as stored, d new, and key a twice, changed
// and then back to what is stored, which must win.
Mirrors planned(std::size_t unchangedPadding) {
    Mirrors mirrors{titled("a", "A2"), titled("b", "B2"), titled("c", "C"), titled("d", "D"),
                    titled("a", "A")};
    for (std::size_t i = 0; i < unchangedPadding; ++i)
        mirrors.push_back(titled("new-" + std::to_string(i), "N"));
    return mirrors;
}

TEST(SyncLocalStoreTest, UpsertingOnlyTheChangingMirrorsEndsWhereUpsertingThemAllDoes) {
    // Short lists are found by key, long ones through every mirror of the owner.
    for (const std::size_t padding : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE(padding);
        auto everyOne = storeWithMirrors();
        SyncLocalStore::upsertMirrors(planned(padding), everyOne->mainContext());

        auto changingOnly = storeWithMirrors();
        auto& context = changingOnly->mainContext();
        const Mirrors mirrors = planned(padding);
        const Mirrors changing = SyncLocalStore::mirrorsChangingStore(
            mirrors, context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::ownerMemberID,
                                                                             std::string("_owner"))));
        ASSERT_GE(changing.size(), 4u);
        EXPECT_EQ(changing[0]->title, "A2");
        EXPECT_EQ(changing[1]->title, "B2");
        EXPECT_EQ(changing[2]->title, "D");
        EXPECT_EQ(changing[3]->title, "A") << "a later mirror of a changed key still writes";
        SyncLocalStore::upsertMirrors(changing, context);

        EXPECT_EQ(storedMirrors(context), storedMirrors(everyOne->mainContext()));
        const auto rows = storedMirrors(context);
        ASSERT_GE(rows.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
                  (std::vector<std::string>{"_owner a A", "_owner b B2", "_owner c C", "_partner a P",
                                            "_owner d D"}));
    }
}

TEST(SyncLocalStoreTest, AMirrorDifferingInAnyWrittenFieldChangesTheStore) {
    const std::map<std::string, std::function<void(EventMirror&)>> changes{
        {"title", [](EventMirror& m) { m.title = "Other"; }},
        {"notes", [](EventMirror& m) { m.notes = "Bring the card"; }},
        {"end", [](EventMirror& m) { m.endDate = m.endDate.addingSeconds(60); }},
        {"deletion", [](EventMirror& m) { m.deletedAt = m.startDate; }},
        {"stable key", [](EventMirror& m) { m.stableKey = "k"; }},
        {"owner", [](EventMirror& m) { m.ownerMemberID = "_partner"; }},
    };
    const Mirrors stored{titled("a", "A")};
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto next = titled("a", "A");
        EXPECT_TRUE(SyncLocalStore::mirrorsChangingStore({next}, stored).empty());
        change(*next);
        EXPECT_EQ(SyncLocalStore::mirrorsChangingStore({next}, stored).size(), 1u);
    }
}

} // namespace
} // namespace tandri::test_support
