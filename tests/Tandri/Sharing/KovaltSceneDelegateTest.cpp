/*
 * Checks that the scene delegate hands share metadata from both of its entries to the common
 * handling, and that entering the background asks the installed runner to schedule the next sync.
 * Both effects come later than the call: acceptance is read after settle(), scheduling after the
 * main actor has run. The runner is installed globally, so the fixture removes it when a test
 * ends.
 */
#include "Tandri/Sharing/KovaltSceneDelegate.h"

#include "Tandri/Sharing/BackgroundSyncScheduling.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "tests/Tandri/Sharing/IncomingShareFixture.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

class CountingRunner final : public BackgroundSyncScheduling {
public:
    void scheduleNext() override { ++scheduled; }
    int scheduled = 0;
};

class KovaltSceneDelegateTest : public IncomingShareFixture {
public:
    ~KovaltSceneDelegateTest() override {
        settle();
        BackgroundSyncScheduling::setShared(nullptr);
    }
    KovaltSceneDelegate delegate{environment};
};

TEST_F(KovaltSceneDelegateTest, ShareMetadataFromEitherEntryGoesToTheHandler) {
    delegate.sceneWillConnectToSession(std::nullopt);
    settle();
    // A connection without metadata must leave no trace, neither a console line nor a notice.
    EXPECT_TRUE(consoleLines().empty());
    EXPECT_TRUE(notices.empty());

    delegate.sceneWillConnectToSession(metadataOf(bob));
    delegate.windowSceneUserDidAcceptCloudKitShare(metadataOf(carol));
    settle();
    EXPECT_EQ(consoleLines(), (std::vector<std::string>{
                                  "Kovalt scene delegate received CloudKit share metadata at connection",
                                  "Kovalt scene delegate received CloudKit share metadata"}));
    EXPECT_EQ(acceptedOwners(), (std::vector<std::string>{"_bob", "_carol"}));
}

TEST_F(KovaltSceneDelegateTest,
       EnteringTheBackgroundSchedulesTheNextSyncOnTheMainActorOnceARunnerIsInstalled) {
    delegate.sceneDidEnterBackground();
    actor.runUntilIdle(); // no runner yet: nothing to call

    const auto runner = std::make_shared<CountingRunner>();
    BackgroundSyncScheduling::setShared(runner);
    delegate.sceneDidEnterBackground();
    // Still zero: the call is queued on the main actor and not made inline.
    EXPECT_EQ(runner->scheduled, 0);
    actor.runUntilIdle();
    EXPECT_EQ(runner->scheduled, 1);
}

} // namespace
} // namespace tandri::cloudtest
