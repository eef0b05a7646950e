/*
 * Sets up a paired couple for tests of the destructive settings actions, unpairing and deleting
 * the iCloud data, and then asks what each side still holds. An action's cloud calls wait in a
 * queue and its replies wait on a main actor in manual mode, so a test has to drain both before it
 * looks at the result. The queries read the local store, the settings and the zones themselves
 * instead of anything the action reported.
 */
#pragma once

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Views/Settings/DataRecoveryDeletion.h"
#include "Tandri/Views/Settings/SettingsUnpairing.h"
#include "tests/Tandri/App/JoinedPrewarm.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri::test_support {

// Alice's Us tab over the paired rig: her store holds her and Bob's events,
// the cloud calls wait in a queue and the main actor runs by hand.
class SettingsTabActionRig : public ::testing::Test, public PairedSyncRig {
protected:
    SettingsTabActionRig() {
        actor.setManualMode(true);
        context().insert(bobMirror("climb"));
        auto own = cloudtest::mirror("own", "Dentist");
        // Her own event carries her member ID, so storedOwners() can tell whose events an action
        // removed.
        own->ownerMemberID = "_alice";
        context().insert(own);
        context().save();
    }

    void unpair() { SettingsUnpairing::unpair(state, isStoppingShare, environment); }
    void deleteICloudData() { tandri::deleteICloudData(state, environment); }
    // Runs the action to its end with the next `count` such calls failing as without a network.
    void runWithoutNetwork(platform::cloudkit::CloudOperation operation, int count,
                           const std::function<void()>& action) {
        // Armed before the action, so that calls it makes directly count towards the same total as
        // those it queues.
        cloud.faults().inject(platform::cloudkit::Fault{
            operation, platform::cloudkit::FaultKind::fail, count,
            cloudtest::cloudError(platform::cloudkit::CloudErrorCode::networkFailure)});
        action();
        calls.runAll(actor);
        // A count higher than the calls really made would leave failures armed, and they would hit
        // the test's own queries next, such as aliceShares().
        cloud.faults().clear();
    }
    bool isPaired() { return settings.partnerShareOwnerID().get().has_value(); }
    std::vector<std::string> storedOwners() {
        std::vector<std::string> owners;
        for (const auto& mirror : stored<EventMirror>())
            owners.push_back(mirror->ownerMemberID);
        // Sorted so that tests don't depend on the store's order. Duplicates stay: two events of
        // one owner give two entries.
        std::sort(owners.begin(), owners.end());
        return owners;
    }
    // Without her zone there is no share either.
    bool aliceShares() {
        try {
            return fetchRootShare(*service).has_value();
        } catch (const platform::cloudkit::CloudError& error) {
            // Just the missing zone means "not sharing". Other errors go on to the test, which
            // would otherwise take a broken fetch for an answer.
            if (error.code() != platform::cloudkit::CloudErrorCode::zoneNotFound)
                throw;
            return false;
        }
    }
    // A fetch that yields no value counts as no zones, so false can also mean that the read
    // failed.
    template <class Match> static bool holdsZone(platform::cloudkit::Database& database, Match match) {
        const auto zones =
            database.fetchAllRecordZones().value_or(std::vector<platform::cloudkit::RecordZone>{});
        return std::any_of(zones.begin(), zones.end(), [&](const auto& zone) { return match(zone.zoneID); });
    }
    bool aliceSeesBobsZone() {
        return holdsZone(service->container().sharedCloudDatabase(),
                         [](const auto& zoneID) { return zoneID.ownerName == "_bob"; });
    }
    bool aliceKeepsHerZone() {
        return holdsZone(service->container().privateCloudDatabase(), [this](const auto& zoneID) {
            return zoneID.zoneName == service->zoneID().zoneName;
        });
    }
    static std::string messageFor(platform::cloudkit::CloudErrorCode code) {
        return userMessageForCloudKitError(cloudtest::cloudError(code), AppLanguage::english);
    }

    platform::MainActor actor;
    test_support::JoinedPrewarm<PreparedCloudShare> prewarmSlot;
    ShareAccessRequestInbox inbox;
    platform::UserDefaults languageDefaults;
    CloudCallQueue calls;
    SyncGate gate;
    SettingsTabPairingState state = SettingsTabPairingState::detached();
    // An alias into state, so it has to be declared after it.
    platform::ui::State<bool>& isStoppingShare = state.isStoppingShare;
    // Built from the members above and therefore declared last: members are initialised in
    // declaration order.
    SettingsUnpairingEnvironment environment{
        {settings,
         [this] { return service; },
         prewarmSlot,
         inbox,
         languageDefaults,
         {"en-US"},
         std::make_shared<const platform::Calendar>(platform::TimeZone::gmt()),
         actor,
         calls.workers(actor)},
        gate,
        context()};
};

} // namespace tandri::test_support
