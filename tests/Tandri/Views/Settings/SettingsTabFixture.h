#pragma once

#include "Platform/Foundation/Observable.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"

#include <memory>
#include <optional>

namespace tandri::test_support {

// Alice's Us tab, paired with Bob, over the paired rig's real store and
// in-memory cloud. The services count how often the tab asks for the cloud.
class SettingsTabFixture : public EventViewFixture {
protected:
    SettingsTabFixture() { screenServices = &countingServices; }

    std::unique_ptr<platform::ui::HeadlessDriver> openTab() {
        auto driver = open([this] { return platform::ui::view(FocusOwner{this}); });
        driver->runUntilIdle();
        return driver;
    }
    platform::ui::Binding<std::optional<SettingsFocusTarget>> focusBinding() {
        return {[this] { return focus.get(); },
                [this](std::optional<SettingsFocusTarget> target) { focus.set(target); }};
    }
    void unpair() {
        settings.setPartnerShareOwnerID(std::nullopt);
        settings.setHasStartedPairing(false);
        settings.setOutgoingShareParticipantIDs({});
    }
    static bool shows(const platform::ui::HeadlessDriver& driver, const std::string& text) {
        return driver.findText(text).has_value();
    }

    // Draws the tab again when the focus changes, as the root view does.
    struct FocusOwner {
        SettingsTabFixture* fixture;
        platform::ui::Node body(platform::ui::ViewContext& context) const {
            context.watch(fixture->focus);
            return platform::ui::view(SettingsTabView{fixture->focusBinding(), &fixture->scenePhase,
                                                      [fixture = fixture] { ++fixture->sendBackLetters; }});
        }
    };

    platform::Observable<std::optional<SettingsFocusTarget>> focus;
    platform::Observable<platform::ui::ScenePhase> scenePhase{platform::ui::ScenePhase::active};
    int cloudServiceRequests = 0;
    int sendBackLetters = 0;
    AppServices countingServices{calendarAccess,
                                 [this] {
                                     ++cloudServiceRequests;
                                     return service;
                                 },
                                 clock};
};

} // namespace tandri::test_support
