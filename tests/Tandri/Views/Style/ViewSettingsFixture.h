/*
 * Gives each view test its own settings store on a fixed en_US device with a manual clock and GMT,
 * so results do not depend on the machine.
 */
#pragma once

#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Settings/SettingsStore.h"

#include <memory>

// A settings store over in-memory defaults, in the given app language.
inline std::shared_ptr<tandri::SettingsStore> makeViewSettings(tandri::AppLanguage language) {
    platform::DeviceEnvironment device{
        std::make_shared<platform::ManualClock>(), "en_US", {"en-US"}, platform::TimeZone::gmt()};
    auto settings =
        std::make_shared<tandri::SettingsStore>(std::make_shared<platform::UserDefaults>(), device);
    // Set explicitly, so the device's language list does not decide.
    settings->setAppLanguage(language);
    return settings;
}
