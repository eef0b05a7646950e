#include "Tandri/Sync/SyncLocalStore.h"

#include "Platform/Foundation/TemporaryDirectory.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"
#include "tests/Tandri/Sync/StoredShadowRows.h"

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

// The run's list: b changed, c as stored, key a twice, changed and then
// back to what is stored, which must win, and d new, twice.
Mirrors planned(std::size_t unchangedPadding) {
    Mirrors mirrors{titled("a", "A2"), titled("b", "B2"), titled("c", "C"),
                    titled("d", "D"),  titled("a", "A"),  titled("d", "D2")};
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
            mirrors, *SyncLocalStore::readMirrorsOfOwner("_owner", context));
        ASSERT_GE(changing.size(), 5u);
        EXPECT_EQ(changing[0]->title, "A2");
        EXPECT_EQ(changing[1]->title, "B2");
        EXPECT_EQ(changing[2]->title, "D");
        EXPECT_EQ(changing[3]->title, "A") << "a later mirror of a changed key still writes";
        EXPECT_EQ(changing[4]->title, "D2");
        SyncLocalStore::upsertMirrors(changing, context);

        EXPECT_EQ(storedMirrors(context), storedMirrors(everyOne->mainContext()));
        const auto rows = storedMirrors(context);
        ASSERT_GE(rows.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
                  (std::vector<std::string>{"_owner a A", "_owner b B2", "_owner c C", "_partner a P",
                                            "_owner d D2"}));
    }
}

// One of the shadows planned as they are stored.
std::shared_ptr<LocalEventShadow> asStored(std::size_t i) {
    return shadow("stored-" + std::to_string(i), "Es", 1740000000 + static_cast<double>(i), "f1");
}

std::shared_ptr<platform::persistence::ModelContainer> openStore(const std::filesystem::path& file) {
    return std::make_shared<platform::persistence::ModelContainer>(
        modelSchema(), platform::persistence::ModelConfiguration{false, file});
}

// Shadow a was uploaded with fingerprint f1, b never was; then as many as
// asked of those planned as stored. In memory unless given a file.
std::shared_ptr<platform::persistence::ModelContainer>
storeWithShadows(std::size_t plannedAsStored = 0, const std::optional<std::filesystem::path>& file = {}) {
    auto container = file ? openStore(*file) : makeModelContainer(true);
    auto uploaded = shadow("a", "Ea", 1740000000, "f1");
    uploaded->lastUploadedAt = unixDate(1740000000);
    container->mainContext().insert(uploaded);
    container->mainContext().insert(shadow("b", "Eb", 1740000000, "f1"));
    for (std::size_t i = 0; i < plannedAsStored; ++i) {
        auto stored = asStored(i);
        if (i % 2 == 0)
            stored->lastUploadedAt = unixDate(1740000000);
        container->mainContext().insert(stored);
    }
    container->mainContext().save();
    return container;
}

// a with a new fingerprint, which only an overwrite writes, b as stored, c
// new, then a tombstone of b, and a again with an upload time.
SyncLocalStore::Shadows plannedShadows(std::size_t unchangedPadding) {
    auto tombstone = shadow("b", "Eb", 1740000000, "f1");
    tombstone->isTombstone = true;
    auto stamped = shadow("a", "Ea", 1740000000, "f2");
    stamped->lastUploadedAt = unixDate(1740000600);
    SyncLocalStore::Shadows shadows{shadow("a", "Ea", 1740000000, "f2"), shadow("b", "Eb", 1740000000, "f1"),
                                    shadow("c", "Ec", 1740000000, "f1"), tombstone, stamped};
    for (std::size_t i = 0; i < unchangedPadding; ++i)
        shadows.push_back(shadow("new-" + std::to_string(i), "En", 1740000000, "f1"));
    return shadows;
}

TEST(SyncLocalStoreTest, UpsertingOnlyTheChangingShadowsEndsWhereUpsertingThemAllDoes) {
    using enum SyncLocalStore::UploadedShadows;
    for (const auto uploaded : {keepUntilUploaded, overwrite})
        for (const std::size_t padding : {std::size_t{0}, std::size_t{100}}) {
            SCOPED_TRACE(testing::Message() << (uploaded == overwrite ? "overwrite " : "keep ") << padding);
            for (const std::size_t prefix : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
                SCOPED_TRACE(prefix);
                // A list for each store: an inserted shadow belongs to its store.
                const auto planned = [&] {
                    auto shadows = plannedShadows(padding);
                    shadows.erase(shadows.begin() + static_cast<std::ptrdiff_t>(prefix), shadows.begin() + 5);
                    return shadows;
                };
                auto everyOne = storeWithShadows();
                SyncLocalStore::upsertShadows(planned(), everyOne->mainContext(), uploaded);

                auto changingOnly = storeWithShadows();
                auto& context = changingOnly->mainContext();
                const auto changing = SyncLocalStore::shadowsChangingStore(
                    planned(), context.fetchToRead(FetchDescriptor<LocalEventShadow>()), uploaded);
                SyncLocalStore::upsertShadows(changing, context, uploaded);
                EXPECT_EQ(storedShadowRows(context), storedShadowRows(everyOne->mainContext()));
                if (prefix == 1) {
                    EXPECT_EQ(changing.size(), padding + (uploaded == overwrite ? 1u : 0u))
                        << "an uploaded shadow keeps what it sent until the upload";
                }
            }
        }
}

// Given an upload time, the upsert writes what stamping every shadow with it
// would, and leaves the shadows given as they were: a planned shadow may be
// handed out again by a later run. Those planned as stored, uploaded or not,
// change in the upload time alone.
TEST(SyncLocalStoreTest, AnUploadTimeIsWrittenWithoutStampingTheShadowsGiven) {
    using enum SyncLocalStore::UploadedShadows;
    const platform::Date uploadedAt = unixDate(1740009000);
    for (const auto uploaded : {keepUntilUploaded, overwrite})
        for (const std::size_t padding : {std::size_t{0}, std::size_t{100}}) {
            SCOPED_TRACE(testing::Message() << (uploaded == overwrite ? "overwrite " : "keep ") << padding);
            const auto planned = [&] {
                auto shadows = plannedShadows(padding);
                for (std::size_t i = 0; i < padding; ++i)
                    shadows.push_back(asStored(i));
                return shadows;
            };
            auto stampedEach = storeWithShadows(padding);
            auto stamped = planned();
            for (auto& shadow : stamped)
                shadow->lastUploadedAt = uploadedAt;
            SyncLocalStore::upsertShadows(stamped, stampedEach->mainContext(), uploaded);

            TemporaryDirectory directory;
            auto withTime = storeWithShadows(padding, directory / "shadows.store");
            const auto given = planned();
            SyncLocalStore::upsertShadows(given, withTime->mainContext(), uploaded, uploadedAt);
            const auto rows = storedShadowRows(withTime->mainContext());
            EXPECT_EQ(rows, storedShadowRows(stampedEach->mainContext()));
            EXPECT_EQ(rows, storedShadowRows(openStore(directory / "shadows.store")->mainContext()))
                << "as the file holds them";
            for (std::size_t i = 0; i < given.size(); ++i) {
                const bool hadTime = i == 4;
                EXPECT_EQ(given[i]->lastUploadedAt.has_value(), hadTime) << given[i]->id;
                EXPECT_FALSE(given[i]->modelState.hasContext()) << given[i]->id;
            }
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
    const SyncLocalStore::StoredMirrors stored{titled("a", "A")};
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
