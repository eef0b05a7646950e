#include "Tandri/Views/LiveQuery.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/MemberProfile.h"
#include "Tandri/Model/ModelSchema.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

namespace {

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
        const auto comments =
            tandri::liveQuery(context, *store,
                              FetchDescriptor<tandri::EventComment>().whereEqual(
                                  &tandri::EventComment::eventMirrorID, context.watch(*mirrorID)));
        return text(std::to_string(comments.size()) + " comments").accessibilityIdentifier("count");
    }
};

std::shared_ptr<tandri::EventComment> comment(const std::string& id, const std::string& mirrorID) {
    return std::make_shared<tandri::EventComment>(tandri::EventComment{.id = id, .eventMirrorID = mirrorID});
}

} // namespace

TEST(LiveQueryTest, RedrawsAfterSavesOfItsTypeOnly) {
    platform::MainActor actor;
    actor.setManualMode(true);
    const auto container = tandri::makeModelContainer(true);
    auto& store = container->mainContext();
    int renders = 0;
    HeadlessDriver driver(actor, [&] { return view(ThreadView{&store, &renders}); });
    EXPECT_EQ(driver.readText(*driver.find("count")), "0 comments");

    store.insert(comment("c1", "m1"));
    store.insert(comment("c2", "other"));
    store.save();
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("count")), "1 comments");

    const int rendersBeforeProfile = renders;
    store.insert(std::make_shared<tandri::MemberProfile>(tandri::MemberProfile{.id = "p1"}));
    store.save();
    driver.runUntilIdle();
    EXPECT_EQ(renders, rendersBeforeProfile) << "a save of another type leaves the view alone";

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

    mirrorID.set("m2");
    driver.runUntilIdle();
    EXPECT_EQ(driver.readText(*driver.find("count")), "2 comments");
}
