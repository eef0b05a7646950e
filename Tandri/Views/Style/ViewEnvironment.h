#pragma once

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/SettingsStore.h"

#include <memory>
#include <string>

namespace tandri {

// The settings store every screen reads, handed down by the root view.
inline const platform::ui::EnvironmentKey<std::shared_ptr<SettingsStore>> settingsKey{"tandri.settings"};

// The app language the view draws in; the view redraws when it changes.
// English when no settings were handed down.
inline AppLanguage viewLanguage(platform::ui::ViewContext& context) {
    const auto settings = context.environment(settingsKey);
    return settings ? settings->appLanguage().get() : AppLanguage::english;
}

// "zh_Hans" for Chinese, "en_US" otherwise: the locale of dates shown in the app language.
inline std::string appLanguageLocale(AppLanguage language) {
    return language == AppLanguage::chinese ? "zh_Hans" : "en_US";
}

// The user's current calendar; Gregorian in GMT when none was handed down.
inline std::shared_ptr<const platform::Calendar> viewCalendar(platform::ui::ViewContext& context) {
    if (auto calendar = context.environment(platform::ui::calendarKey))
        return calendar;
    return std::make_shared<const platform::Calendar>(platform::TimeZone::gmt());
}

} // namespace tandri
