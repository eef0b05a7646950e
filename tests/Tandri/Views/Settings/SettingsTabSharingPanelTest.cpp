/*
 * Drives the settings tab through a headless UI driver to check how the cloud sharing panel opens,
 * fails, closes and changes the pairing settings. Two tests share one path: the guide's primary
 * button starts the share, the queued calls are run by hand, and a button in the letter brings the
 * panel up. The third skips the screen and gives a static function shares built in memory. The
 * settings object and the fake cloud are shared between steps, so each step builds on what the one
 * before left there.
 */
#include "Tandri/Views/Settings/SettingsTabSharingPanel.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

using namespace tandri;
using namespace tandri::test_support;
namespace cloudkit = platform::cloudkit;

namespace {

// Alice's tab before pairing, with the pairing actions handed down.
class SettingsTabSharingPanelTest : public SettingsTabFixture {
protected:
    SettingsTabSharingPanelTest() {
        unpair();
        settings.setCurrentDisplayName("Alice");
        withPairingActions();
    }

    // The letter gets its link, then hands its share to the sharing panel.
    std::unique_ptr<platform::ui::HeadlessDriver> openPanelFromTheLetter() {
        auto driver = openTab();
        handTheLetterToThePanel(*driver);
        return driver;
    }
    // Both lookups are dereferenced unchecked, so the guide must be at its first step and the tab
    // in English when this is called. The queued calls have to run between the two taps, since the
    // share exists only after them.
    void handTheLetterToThePanel(platform::ui::HeadlessDriver& driver) {
        driver.tap(*driver.find("pairing-guide-primary"));
        calls.runAll(actor);
        driver.runUntilIdle();
        driver.tap(*driver.findText("Use Apple's Sharing Panel (Manage People)"));
        driver.runUntilIdle();
    }
};

TEST_F(SettingsTabSharingPanelTest, TheLetterHandsItsShareToThePanelWhoseStopForgetsThePairingHere) {
    const auto driver = openPanelFromTheLetter();
    ASSERT_TRUE(driver->find("cloud-sharing-stop")) << "the panel is up once the letter has gone";
    EXPECT_FALSE(shows(*driver, "Letter 1 of 2"));
    EXPECT_TRUE(settings.hasStartedPairing().get());

    const auto refusal = cloudtest::cloudError(cloudkit::CloudErrorCode::networkFailure);
    // The fault is used up by one modifyRecords call, so the first stop is refused and the second,
    // with nothing else changed, succeeds.
    cloud.faults().inject({cloudkit::CloudOperation::modifyRecords, cloudkit::FaultKind::fail, 1, refusal});
    driver->tap(*driver->find("cloud-sharing-stop"));
    calls.runAll(actor);
    driver->runUntilIdle();
    EXPECT_EQ(driver->readText(*driver->find("settings-error-message")),
              "CloudKit share failed: " + userMessageForCloudKitError(refusal, AppLanguage::english));
    ASSERT_TRUE(driver->find("cloud-sharing-stop")) << "a failed stop keeps the panel";

    driver->tap(*driver->find("cloud-sharing-stop"));
    calls.runAll(actor);
    driver->runUntilIdle();
    EXPECT_FALSE(driver->find("cloud-sharing-stop")) << "the panel closes";
    EXPECT_EQ(driver->readText(*driver->find("settings-error-message")), "Unpaired.");
    // A successful stop has to clear both sides, the local pairing flag and the share in the
    // cloud. After the refused one the panel stays, so the user can try again.
    EXPECT_FALSE(settings.hasStartedPairing().get());
    EXPECT_FALSE(fetchRootShare(*service)) << "the panel deleted the share";

    handTheLetterToThePanel(*driver);
    EXPECT_TRUE(driver->find("cloud-sharing-stop")) << "the panel opens again for a new share";
}

TEST_F(SettingsTabSharingPanelTest, SwipingThePanelAwayClearsItsShareSoItOpensAgain) {
    const auto driver = openPanelFromTheLetter();
    ASSERT_TRUE(driver->find("cloud-sharing-stop"));
    driver->dismissSheet();
    driver->runUntilIdle();
    EXPECT_FALSE(driver->find("cloud-sharing-stop"));
    EXPECT_TRUE(settings.hasStartedPairing().get()) << "closing the panel stops nothing";
    EXPECT_TRUE(fetchRootShare(*service));

    // The swipe left hasStartedPairing true, which holds the guide at a later step. Unpairing
    // brings back the first step that the helper taps.
    unpair();
    driver->runUntilIdle();
    handTheLetterToThePanel(*driver);
    EXPECT_TRUE(driver->find("cloud-sharing-stop"));
}

TEST_F(SettingsTabSharingPanelTest, ASavedInviteOnlyShareWithSomeoneInItRecordsTheSendBackOnlyWhileAsked) {
    const cloudkit::Record root("CoupleSpace",
                                {"couple-space-root", {"CoupleSpace", cloudkit::currentUserDefaultName}});
    struct Case {
        const char* name;
        cloudkit::ShareParticipantPermission publicPermission;
        bool withInvitee;
        bool partnerWaits;
        bool records;
    } cases[] = {
        {"invite-only, invitee, asked", cloudkit::ShareParticipantPermission::none, true, true, true},
        {"link share", cloudkit::ShareParticipantPermission::readWrite, true, true, false},
        {"owner alone", cloudkit::ShareParticipantPermission::none, false, true, false},
        {"not asked", cloudkit::ShareParticipantPermission::none, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no partner and no recorded send back. Without this, the "_bob"
        // recorded by the first case would still be there in the next three.
        unpair();
        settings.setSentInviteBackToOwnerID(std::nullopt);
        if (c.partnerWaits)
            settings.setPartnerShareOwnerID("_bob");
        auto share = cloudkit::Record::makeShare(root);
        share.share().setStoredPublicPermission(c.publicPermission);
        share.share().addParticipant({.role = cloudkit::ShareParticipantRole::owner});
        if (c.withInvitee)
            share.share().addParticipant({.role = cloudkit::ShareParticipantRole::privateUser});
        SettingsTabSharingPanel::recordSavedShare(settings, share);
        // All three conditions must hold. An invite-only share with an invitee and a waiting
        // "_bob" records "_bob"; the same share with readWrite as its public permission records
        // nothing.
        EXPECT_EQ(settings.sentInviteBackToOwnerID().get(),
                  c.records ? std::optional<std::string>("_bob") : std::nullopt);
    }
}

} // namespace
