/*
 * Runs the root view headless to see a recorded conflict come up as an alert and its buttons act
 * on it. The rig prepares the pairing and hands the view a conflict resolution before the view is
 * opened. A keep button starts work on the rig's workers, so they are settled before the settings
 * are read again.
 */
#include "Tandri/App/PairingConflictAlertView.h"

#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/App/RootShellRig.h"
#include "tests/Tandri/App/SettledWorkers.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

namespace ui = platform::ui;
using Conflict = TwoPersonPairingConflict;

// The root view of Alice, paired with Bob ("Bobby"), whom Carol joined too.
struct PairingConflictAlertViewRig : RootShellRig {
    PairingConflictAlertViewRig() {
        settings.setPartnerShareOwnerID("_bob");
        settings.setPartnerNoteName("Bobby");
        settings.setHasResolvedExistingICloudDataPrompt(true);
        settings.setLastSyncAt(clock->now());
        // Synced before, so her zone is there, whatever the process-wide zone readiness believes.
        service->container().privateCloudDatabase().modifyRecordZones(
            {platform::cloudkit::RecordZone{service->zoneID()}}, {});
        // The settings belong to the rig, so the shared pointer gets a deleter that does nothing.
        // The default one would delete them when the environment lets go.
        environmentValues.set(settingsKey, std::shared_ptr<SettingsStore>(&settings, [](SettingsStore*) {}));
        // Replaces the base rig's dependencies, which have no resolution. This has to come before
        // show(), because openRoot copies the pointer as it stands.
        dependencies = std::make_shared<const RootViewDependencies>(RootViewDependencies{
            context(), triggers, *center, scenePhase, countRootBadges, [] {}, &resolution});
    }
    void show() {
        openRoot(environmentValues);
        driver->runUntilIdle();
    }
    std::vector<std::string> alertButtons() const {
        std::vector<std::string> titles;
        for (const auto& button : driver->topLayer().request.alertButtons)
            titles.push_back(button.title);
        return titles;
    }

    std::vector<bool> followingSyncs;
    PairingConflictResolution resolution{
        services, settings,  context(),
        gate,     *defaults, notices,
        workers,  clock,     [this](bool acceptedNewShare) { followingSyncs.push_back(acceptedNewShare); }};
    ui::EnvironmentValues environmentValues;
};

TEST(PairingConflictAlertViewTest, CancelKeepsTheConflictAndAKeepButtonResolvesIt) {
    PairingConflictAlertViewRig rig;
    rig.show();
    const Conflict conflict{Conflict::MultipleOutgoingParticipants{{"_bob", "_carol1234"}}};
    rig.settings.setPairingConflict(conflict);
    rig.driver->runUntilIdle();
    // The root is the first layer and the alert the second.
    ASSERT_EQ(rig.driver->layerCount(), 2u);
    EXPECT_EQ(rig.driver->topLayer().request.alertTitle, "Pairing Conflict");
    EXPECT_EQ(rig.alertButtons(), (std::vector<std::string>{"Keep Bobby", "Keep _carol12", "Cancel"}));

    rig.driver->answerAlert("Cancel");
    EXPECT_EQ(rig.driver->layerCount(), 1u);
    // Cancel closes the alert but leaves the conflict recorded, which is why the trigger is raised
    // by hand below to ask again.
    EXPECT_EQ(rig.settings.pairingConflict().get(), conflict);

    rig.triggers.setShowPairingConflictAlert(true);
    rig.driver->runUntilIdle();
    rig.driver->answerAlert("Keep Bobby");
    settle(rig.workers, rig.actor);
    EXPECT_EQ(rig.driver->layerCount(), 1u);
    EXPECT_EQ(rig.settings.lastSyncError().get(), std::nullopt);
    EXPECT_FALSE(rig.settings.pairingConflict().get().has_value());
    EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), "_bob");
    // The one following sync is told false, since keeping Bob accepted no new share.
    EXPECT_EQ(rig.followingSyncs, std::vector<bool>{false});
}

} // namespace
} // namespace tandri::test_support
