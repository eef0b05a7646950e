#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Settings/SettingsStore.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace tandri {

// What a screen's actions and their upload jobs work with, taken from the
// screen's environment; all of it outlives the screen.
struct ScreenServices {
    platform::persistence::ModelContext* modelContext = nullptr;
    AppServices* services = nullptr;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<const platform::Clock> clock;
    platform::MainActor* mainActor = nullptr;
    std::vector<std::string> preferredLanguages;

    static ScreenServices from(platform::ui::ViewContext& context);

    // A failed cloud write as the user reads it, in the language chosen from
    // the stored choice and the preferred languages.
    std::string cloudErrorText(const std::exception& error) const;
};

} // namespace tandri
