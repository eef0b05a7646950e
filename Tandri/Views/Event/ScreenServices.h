#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/State.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Settings/SettingsStore.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What a screen's actions and their uploads work with, taken from the
// screen's environment; all of it outlives the screen.
struct ScreenServices {
    platform::persistence::ModelContext* modelContext = nullptr;
    AppServices* services = nullptr;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<const platform::Clock> clock;
    platform::MainActor* mainActor = nullptr;
    std::vector<std::string> preferredLanguages;
    // Where the uploads run, so that no action waits for the cloud.
    CloudCallWorkers* workers = nullptr;

    static ScreenServices from(platform::ui::ViewContext& context);

    // A failed cloud write as the user reads it, in the language chosen from
    // the stored choice and the preferred languages.
    std::string cloudErrorText(const std::exception& error) const;
    // Sends a change already saved locally: the work runs on the workers with
    // the screen's cloud service and copies of what it sends; on the main
    // actor a failure then shows on the error line, as cloudErrorText words
    // it, and a success runs `uploaded`.
    void upload(std::function<void(CloudKitCoupleSpaceService&)> work,
                platform::ui::State<std::optional<std::string>> errorLine,
                std::function<void()> uploaded = {}) const;
};

} // namespace tandri
