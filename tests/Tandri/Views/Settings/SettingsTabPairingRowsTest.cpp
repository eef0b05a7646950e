/*
 * Tests the pairing rows as a user meets them, by tapping through the drawn tab with the pairing
 * actions in its environment. A tap takes effect on the screen at once, while the share is
 * prepared in the queued cloud calls, so the tests look once before and once after draining the
 * queue. The wording and the routing of shares are checked here just as far as the tab displays
 * them.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

using namespace tandri;
using namespace tandri::test_support;
using platform::cloudkit::CloudErrorCode;

namespace {

// Alice's tab before pairing, with the pairing actions handed down.
class SettingsTabPairingRowsTest : public SettingsTabFixture {
protected:
    SettingsTabPairingRowsTest() {
        unpair();
        settings.setCurrentDisplayName("Alice");
        withPairingActions();
    }
};

TEST_F(SettingsTabPairingRowsTest, StartPairingOpensTheLetterWhichGetsItsLinkFromTheCloud) {
    const auto driver = openTab();
    driver->tap(*driver->find("pairing-guide-primary"));
    ASSERT_TRUE(shows(*driver, "Letter 1 of 2")) << "the letter opens at once";
    EXPECT_FALSE(driver->isEnabled(*driver->find("pairing-invite-send"))) << "no link yet";

    calls.runAll(actor);
    driver->runUntilIdle();
    ASSERT_TRUE(driver->find("pairing-invite-send"));
    EXPECT_TRUE(driver->isEnabled(*driver->find("pairing-invite-send")));
    EXPECT_FALSE(shows(*driver, "Making your link..."));
    EXPECT_FALSE(driver->find("settings-error-message"));
}

TEST_F(SettingsTabPairingRowsTest, PasteLinkOpensTheAcceptSheet) {
    settings.setShareAcceptanceFailureMessage("The last invite could not be accepted.");
    const auto driver = openTab();
    EXPECT_FALSE(driver->find("accept-invite-input"));
    driver->tap(*driver->find("paste-invite-link"));
    EXPECT_TRUE(driver->find("accept-invite-input"));
    EXPECT_EQ(settings.shareAcceptanceFailureMessage().get(), std::nullopt)
        << "the card's old acceptance failure goes with a new paste";
}

TEST_F(SettingsTabPairingRowsTest, AFailedPreparationShowsOnTheTabsOneErrorLine) {
    // The placeholder ID makes the preparation fetch the real one first, and that is the call the
    // fault hits.
    settings.setCurrentMemberID("local-user");
    cloud.faults().inject({platform::cloudkit::CloudOperation::fetchUserRecordID,
                           platform::cloudkit::FaultKind::fail, 1,
                           cloudtest::cloudError(CloudErrorCode::networkFailure)});
    const auto driver = openTab();
    driver->tap(*driver->find("pairing-guide-primary"));
    calls.runAll(actor);
    driver->runUntilIdle();

    const auto lines = driver->findAll("settings-error-message");
    // Exactly one line: the failure must not be repeated elsewhere on the tab.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(driver->readText(lines.front()),
              userMessageForCloudKitError(cloudtest::cloudError(CloudErrorCode::networkFailure),
                                          AppLanguage::english));
    EXPECT_FALSE(shows(*driver, "Letter 1 of 2")) << "the letter closes on the failure";
}

TEST_F(SettingsTabPairingRowsTest, TheShareBackFocusStartsTheSendBackLetterWhenNoneIsHandedDown) {
    // The tab gets a null callback in place of the root's, so it has to open the letter itself.
    handsSendBackLetter = false;
    // A known partner while nobody has joined her share makes this the second letter, the one that
    // goes back.
    settings.setPartnerShareOwnerID("_bob");
    const auto driver = openTab();
    focus.set(SettingsFocusTarget::shareBack);
    driver->runUntilIdle();
    EXPECT_TRUE(shows(*driver, "Letter 2 of 2"));
    // The tab clears the target through the binding once it has acted on it.
    EXPECT_EQ(focus.get(), std::nullopt);
}

} // namespace
