/*
 * Checks when a live query fetches again and when views may share a fetch. Small views write what
 * the query gives them into identified text nodes, and the tests read those nodes through a
 * headless driver. The main actor is in manual mode, so redraws wait for runUntilIdle, which makes
 * the order strict: change the store or an observable, run until idle, then read. The later tests
 * draw several views over one store to see that equal descriptors share a result and differing
 * ones don't.
 */
#include "Tandri/Views/LiveQuery.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/MemberProfile.h"
#include "Tandri/Model/ModelSchema.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

namespace {

// The render counter is reached through a pointer because views are plain values; counting in the
// view itself would not be visible to the test.
struct ThreadView {
    platform::persistence::ModelContext* store;
    int* renders;
    Node body(ViewContext& context) const {
        ++*renders;
        const auto comments = tandri::liveQuery(context, *store,
                                                FetchDescriptor<tandri::EventComment>().whereEqual(
                                                    &tandri::EventComment::eventMirrorID, std::string("m1")));
        return text(std::to_string(comments.size()) + " comments").accessibilityIdentifier("count");
    }
};

// The thread of whichever event `mirrorID` names, which changes without a save.
struct MovingThreadView {
    platform::persistence::ModelContext* store;
    platform::Observable<std::string>* mirrorID;
    Node body(ViewContext& context) const {
        // The observable is read inside body, so changing it makes the view draw again and build a
        // descriptor with the new value.
        const auto comments = tandri::liveQuery(context, *store,
                                                FetchDescriptor<tandri::EventComment>().whereEqual(
                                                    &tandri::EventComment::eventMirrorID, mirrorID->get()));
        return text(std::to_string(comments.size()) + " comments").accessibilityIdentifier("count");
    }
};

std::shared_ptr<tandri::EventComment> comment(const std::string& id, const std::string& mirrorID) {
    return std::make_shared<tandri::EventComment>(tandri::EventComment{.id = id, .eventMirrorID = mirrorID});
}

} // namespace

TEST(LiveQueryTest, RedrawsAfterSavesOfItsTypeOnly) {
    platform::MainActor actor;
    // Holds back work posted to the actor until the driver is run, so a redraw cannot slip in
    // between two checks.
    actor.setManualMode(true);
    const auto container = tandri::makeModelContainer(true);
    auto& store = container->mainContext();
    int renders = 0;
    // The closure refers to the store and the counter, so both are declared before the driver and
    // outlive it.
    HeadlessDriver driver(actor, [&] { return view(ThreadView{&store, &renders}); });
    EXPECT_EQ(driver.readText(*driver.find("count")), "0 comments");

    store.insert(comment("c1", "m1"));
    // Same type but another thread: the save concerns the query's type, yet the filter keeps the
    // count at 1.
    store.insert(comment("c2", "other"));
    store.save();
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("count")), "1 comments");

    // Taken after the first redraws have settled, so an increase can come only from what follows.
    const int rendersBeforeProfile = renders;
    store.insert(std::make_shared<tandri::MemberProfile>(tandri::MemberProfile{.id = "p1"}));
    store.save();
    driver.runUntilIdle();
    EXPECT_EQ(renders, rendersBeforeProfile) << "a save of another type leaves the view alone";

    // The fetch has no sort order, so this counts on c1 coming first. Removing c2 instead would
    // leave the count at 1.
    store.remove(store.fetch(FetchDescriptor<tandri::EventComment>())[0]);
    store.save();
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("count")), "0 comments");
}

TEST(LiveQueryTest, AFilterValueThatChangesWithoutASaveFetchesAgain) {
    platform::MainActor actor;
    actor.setManualMode(true);
    const auto container = tandri::makeModelContainer(true);
    auto& store = container->mainContext();
    store.insert(comment("c1", "m1"));
    store.insert(comment("c2", "m2"));
    store.insert(comment("c3", "m2"));
    store.save();
    platform::Observable<std::string> mirrorID{"m1"};
    HeadlessDriver driver(actor, [&] { return view(MovingThreadView{&store, &mirrorID}); });
    EXPECT_EQ(driver.readText(*driver.find("count")), "1 comments");

    // Nothing is saved here. The count goes from the one comment of m1 to the two of m2, so the
    // kept result must depend on the filter value and not just on saves.
    mirrorID.set("m2");
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("count")), "2 comments");
}

namespace {

using CommentQuery = FetchDescriptor<tandri::EventComment>;

// The ids a descriptor finds, in order, under the identifier given.
struct CommentIDsView {
    platform::persistence::ModelContext* store;
    std::string identifier;
    // Called on each draw, giving a new descriptor every time. Sharing therefore has to rest on
    // what descriptors contain, not on their being the same object.
    std::function<CommentQuery()> query;
    Node body(ViewContext& context) const {
        std::string ids;
        // The order of the query is kept in the text, so "b,c,a" checks both which comments were
        // found and how they were sorted.
        for (const auto& found : tandri::liveQuery(context, *store, query()))
            ids += (ids.empty() ? "" : ",") + found->id;
        return text(ids).accessibilityIdentifier(identifier);
    }
};

std::shared_ptr<tandri::EventComment> dated(const std::string& id, const std::string& mirrorID,
                                            double seconds, const std::string& author) {
    auto made = comment(id, mirrorID);
    made->createdAt = platform::Date{seconds};
    made->authorMemberID = author;
    return made;
}

// Two views of one store, and a third drawn only once asked for.
struct SharedQueryScreen {
    platform::persistence::ModelContext* store;
    std::function<CommentQuery()> first;
    std::function<CommentQuery()> second;
    platform::Observable<bool>* showsLate;
    Node body(ViewContext& context) const {
        std::vector<Node> views{view(CommentIDsView{store, "first", first}),
                                view(CommentIDsView{store, "second", second})};
        // Reading the observable here ties this view to it, so setting it to true brings the third
        // view in. That view asks with the first descriptor, under an identifier of its own.
        if (showsLate->get())
            views.push_back(view(CommentIDsView{store, "late", first}));
        return vstack(std::move(views));
    }
};

struct SharedQueryFixture : ::testing::Test {
    platform::MainActor actor;
    std::shared_ptr<platform::persistence::ModelContainer> container = tandri::makeModelContainer(true);
    // Refers into the container, which must therefore be declared, and so built, before it.
    platform::persistence::ModelContext& store = container->mainContext();
    platform::Observable<bool> showsLate{false};

    SharedQueryFixture() {
        actor.setManualMode(true);
        // The three orders differ on purpose of the checks: by creation it is b, c, a (10, 20,
        // 30), reversed a, c, b, and by id a, b, c. Thread m1 holds a and c, while author ben
        // wrote b and c, so each filter finds its own set.
        store.insert(dated("a", "m1", 30, "ana"));
        store.insert(dated("b", "m2", 10, "ben"));
        store.insert(dated("c", "m1", 20, "ben"));
        store.save();
    }
    std::unique_ptr<HeadlessDriver> draw(std::function<CommentQuery()> first,
                                         std::function<CommentQuery()> second) {
        // The query functions are captured by value because the parameters are gone once draw
        // returns. The store and the observable are reached through the fixture, which outlives
        // the driver held by the test.
        return std::make_unique<HeadlessDriver>(actor, [this, first, second] {
            return view(SharedQueryScreen{&store, first, second, &showsLate});
        });
    }
};

CommentQuery byCreation() {
    return CommentQuery().sortBy(&tandri::EventComment::createdAt);
}

// One closure type whatever the id: only its capture tells two apart.
CommentQuery byCreationExcluding(std::string id) {
    return byCreation().where([id](const tandri::EventComment& found) { return found.id != id; });
}

} // namespace

// The late view is the probe: a fetch made for it would include the unsaved d, created at 5, and
// read "d,b,c,a". Reading "b,c,a" shows that it took the earlier result.
TEST_F(SharedQueryFixture, ViewsAskingAlikeShareOneFetchAndEverySaveOfTheTypeRefreshesThemAll) {
    const auto driver = draw(byCreation, byCreation);
    EXPECT_EQ(driver->readText(*driver->find("first")), "b,c,a");

    // Not saved, so only a fetch of its own would find it.
    store.insert(dated("d", "m1", 5, "ana"));
    showsLate.set(true);
    driver->runUntilIdle();
    EXPECT_EQ(driver->readText(*driver->find("late")), "b,c,a") << "a view asking alike reads the kept fetch";

    // The save is what makes the kept result stale, and d then comes first in each view, as 5 is
    // below 10.
    store.save();
    driver->runUntilIdle();
    for (const char* identifier : {"first", "second", "late"})
        EXPECT_EQ(driver->readText(*driver->find(identifier)), "d,b,c,a") << identifier;
}

// Both descriptors of a case are drawn on one screen over one store. If the part in which they
// differ were left out of the comparison, the second view would be given the first one's result.
// The limit of 1, for instance, would read "b,c,a" instead of "b".
TEST_F(SharedQueryFixture, DescriptorsThatDifferFindTheirOwnObjects) {
    struct Case {
        const char* name;
        std::function<CommentQuery()> first;
        std::function<CommentQuery()> second;
        const char* firstIDs;
        const char* secondIDs;
    };
    const Case cases[] = {
        {"another equality value",
         [] { return byCreation().whereEqual(&tandri::EventComment::eventMirrorID, std::string("m1")); },
         [] { return byCreation().whereEqual(&tandri::EventComment::eventMirrorID, std::string("m2")); },
         "c,a", "b"},
        {"the same value in another field",
         [] { return byCreation().whereEqual(&tandri::EventComment::authorMemberID, std::string("ben")); },
         [] { return byCreation().whereEqual(&tandri::EventComment::body, std::string("ben")); }, "b,c", ""},
        {"the reverse order", byCreation,
         [] {
             return CommentQuery().sortBy(&tandri::EventComment::createdAt,
                                          platform::persistence::SortOrder::reverse);
         },
         "b,c,a", "a,c,b"},
        {"another sort key", byCreation, [] { return CommentQuery().sortBy(&tandri::EventComment::id); },
         "b,c,a", "a,b,c"},
        {"a limit", byCreation, [] { return byCreation().limit(1); }, "b,c,a", "b"},
        {"predicates alike in form", [] { return byCreationExcluding("a"); },
         [] { return byCreationExcluding("b"); }, "b,c", "c,a"},
    };
    for (const auto& testCase : cases) {
        const auto driver = draw(testCase.first, testCase.second);
        EXPECT_EQ(driver->readText(*driver->find("first")), testCase.firstIDs) << testCase.name;
        EXPECT_EQ(driver->readText(*driver->find("second")), testCase.secondIDs) << testCase.name;
    }
}
