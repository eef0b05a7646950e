#pragma once

#include "Platform/Foundation/Observable.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Calendar/CalendarTabView.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tandri::test_support {

// The calendar tab's dependencies over the sync rig's real store, in-memory
// calendar store and settings, with the root view's focus request, the
// settings sections the tab asked to open and the uploads it started.
struct CalendarTabRig {
    platform::ui::Node tabView() {
        return platform::ui::view(CalendarTabView{
            dependencies,
            platform::ui::Binding<std::optional<CalendarFocusRequest>>(
                [this] { return focusRequest; }, [this](auto value) { focusRequest = value; }),
            [this](SettingsFocusTarget target) { openedSettings.push_back(target); }});
    }
    // The rig's settings as the environment hands them out, owned by the rig.
    std::shared_ptr<SettingsStore> sharedSettings() {
        return std::shared_ptr<SettingsStore>(std::shared_ptr<void>{}, &rig.settings);
    }

    // Holds the create-invite form's uploads in `workers`, replying on the actor.
    CloudCallWorkers& heldWorkers(platform::MainActor& actor) {
        if (!uploadWorkers)
            uploadWorkers.emplace(actor,
                                  [this](std::function<void()> job) { workers.push_back(std::move(job)); });
        return *uploadWorkers;
    }

    SyncEntryRig rig;
    platform::Observable<platform::ui::ScenePhase> scenePhase{platform::ui::ScenePhase::active};
    std::shared_ptr<const CalendarTabDependencies> dependencies =
        std::make_shared<const CalendarTabDependencies>(
            CalendarTabDependencies{rig.context(), rig.environment, scenePhase});
    // The create-invite form's uploads, waiting to be run by hand.
    std::vector<std::function<void()>> workers;
    std::optional<CloudCallWorkers> uploadWorkers;
    std::optional<CalendarFocusRequest> focusRequest;
    std::vector<SettingsFocusTarget> openedSettings;
};

} // namespace tandri::test_support
