/*
 * Tests that the pairing card's iCloud notice follows the account status without holding up the
 * drawing of the tab. Appearing and returning to the foreground each queue one read; its answer
 * reaches the screen after the queue has run and the driver has drawn again. When reads overlap,
 * the latest one started decides, whatever order they end in.
 */
#include "Platform/CloudKit/UserAccount.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

using namespace tandri;
using namespace tandri::test_support;
using platform::cloudkit::AccountStatus;
using platform::cloudkit::UserAccount;

namespace {

// Alice's tab before pairing: the card's iCloud notice follows the account,
// which the tab reads through its held cloud calls.
class SettingsTabPairingICloudNoticeTest : public SettingsTabFixture {
protected:
    SettingsTabPairingICloudNoticeTest() { unpair(); }

    void accountIs(AccountStatus status) { cloud.putUser(UserAccount{"_alice", status}); }
    // The driver runs after each phase, so that the tab sees the background before it becomes
    // active again and takes this for a return.
    void returnToForeground(platform::ui::HeadlessDriver& driver) {
        scenePhase.set(platform::ui::ScenePhase::background);
        driver.runUntilIdle();
        scenePhase.set(platform::ui::ScenePhase::active);
        driver.runUntilIdle();
    }
    static bool showsNotice(const platform::ui::HeadlessDriver& driver) {
        return driver.find("icloud-problem-notice").has_value();
    }
};

TEST_F(SettingsTabPairingICloudNoticeTest, TheTabIsDrawnWhileTheAccountIsReadAndTheNoticeFollowsTheAnswer) {
    accountIs(AccountStatus::noAccount);
    auto driver = openTab();
    ASSERT_EQ(calls.size(), 1u) << "the read waits away from the main actor";
    EXPECT_TRUE(driver->find("pairing-guide-primary")) << "the tab is on screen meanwhile";
    EXPECT_FALSE(showsNotice(*driver));

    calls.runAll(actor);
    driver->runUntilIdle();
    EXPECT_TRUE(showsNotice(*driver));

    accountIs(AccountStatus::available);
    returnToForeground(*driver);
    EXPECT_TRUE(showsNotice(*driver)) << "the old answer stays until the new one comes";
    calls.runAll(actor);
    driver->runUntilIdle();
    EXPECT_FALSE(showsNotice(*driver));
}

TEST_F(SettingsTabPairingICloudNoticeTest, AnOlderReadEndingLastChangesNothing) {
    accountIs(AccountStatus::available);
    auto driver = openTab();
    returnToForeground(*driver);
    ASSERT_EQ(calls.size(), 2u);
    // The foreground's read runs first and finds the account available. The status then turns to
    // restricted before the appearance's read runs, so the notice would show if that older answer
    // counted.
    calls.runLatest(actor);
    accountIs(AccountStatus::restricted);
    calls.runAll(actor);
    driver->runUntilIdle();
    EXPECT_FALSE(showsNotice(*driver)) << "the appearance's read was overtaken by the foreground's";
}

} // namespace
