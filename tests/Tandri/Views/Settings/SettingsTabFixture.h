/*
 * Opens the settings tab in a headless driver and lets a test steer it from outside through its
 * focus, the scene phase and the environment. FocusOwner acts as the root view and reads the
 * fixture's members whenever its body runs, so switches such as handsSendBackLetter belong before
 * openTab(). Opening drains the driver but not the cloud queue, which is why a test first sees the
 * tab with its reads unanswered.
 */
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Observable.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Settings/SettingsTabPairingSources.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "tests/Tandri/App/JoinedPrewarm.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"

#include <memory>
#include <optional>

namespace tandri::test_support {

// Alice's Us tab, paired with Bob, over the paired rig's real store and
// in-memory cloud. The services count how often the tab asks for the cloud;
// the tab's blocking calls wait in calls until the test runs them.
class SettingsTabFixture : public EventViewFixture {
protected:
    // Replaces the inherited services, so that the tab's requests for the cloud pass through the
    // counter.
    SettingsTabFixture() { screenServices = &countingServices; }

    std::unique_ptr<platform::ui::HeadlessDriver> openTab() {
        auto driver = open([this] { return platform::ui::view(FocusOwner{this}); });
        driver->runUntilIdle();
        return driver;
    }
    // Both directions go through the observable: the tab sees a target the test sets, and the test
    // sees the tab clear it.
    platform::ui::Binding<std::optional<SettingsFocusTarget>> focusBinding() {
        return {[this] { return focus.get(); },
                [this](std::optional<SettingsFocusTarget> target) { focus.set(target); }};
    }
    // Clears both directions of the pairing, his share that she took and the people who joined
    // hers, as well as the mark that she started. Call it before openTab() to have the first
    // drawing unpaired.
    void unpair() {
        settings.setPartnerShareOwnerID(std::nullopt);
        settings.setHasStartedPairing(false);
        settings.setOutgoingShareParticipantIDs({});
    }
    static bool shows(const platform::ui::HeadlessDriver& driver, const std::string& text) {
        return driver.findText(text).has_value();
    }

    // Hands the tab what its pairing actions need.
    void withPairingActions() {
        pairingSources = std::make_shared<const SettingsTabPairingSources>(SettingsTabPairingSources{
            prewarm, pairingDefaults, [this]() -> IncomingShareEnvironment& { return incomingShares; }});
    }

    // The tab as the root view builds it, bound to the fixture's focus.
    struct FocusOwner {
        SettingsTabFixture* fixture;
        platform::ui::Node body(platform::ui::ViewContext&) const {
            auto tab = platform::ui::view(SettingsTabView{
                fixture->focusBinding(), &fixture->scenePhase,
                fixture->handsSendBackLetter
                    ? std::function<void()>([fixture = fixture] { ++fixture->sendBackLetters; })
                    : nullptr});
            // Until withPairingActions() has run the tab gets neither the sources nor the sync
            // gate, so a test that taps a pairing action must call it first.
            if (!fixture->pairingSources)
                return tab;
            return std::move(tab)
                .environmentValue(settingsTabPairingSourcesKey, fixture->pairingSources)
                .environmentValue(syncGateKey, &fixture->gate);
        }
    };

    platform::Observable<std::optional<SettingsFocusTarget>> focus;
    platform::Observable<platform::ui::ScenePhase> scenePhase{platform::ui::ScenePhase::active};
    int cloudServiceRequests = 0;
    int sendBackLetters = 0;
    bool handsSendBackLetter = true;
    test_support::JoinedPrewarm<PreparedCloudShare> prewarm;
    platform::UserDefaults pairingDefaults;
    // The last argument runs its work at once, so what is handed to it doesn't wait in calls.
    IncomingShareEnvironment incomingShares{*service,
                                            pairingDefaults,
                                            platform::NotificationCenter::defaultCenter(),
                                            {"en-US"},
                                            [](std::function<void()> work) { work(); }};
    SyncGate gate;
    std::shared_ptr<const SettingsTabPairingSources> pairingSources;
    // Counts each request for the service, not the cloud calls later made through it.
    AppServices countingServices{calendarAccess,
                                 [this] {
                                     ++cloudServiceRequests;
                                     return service;
                                 },
                                 clock};
};

} // namespace tandri::test_support
