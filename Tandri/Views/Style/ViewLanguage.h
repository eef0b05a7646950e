#pragma once

#include <string>

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/AppLanguage.h"

namespace tandri {

// The app language the views draw in; the root view hands it down from the
// settings, so every view redraws when it changes.
inline const platform::ui::EnvironmentKey<AppLanguage> appLanguageKey{"tandri.appLanguage", AppLanguage::english};

inline AppLanguage viewLanguage(platform::ui::ViewContext& context) { return context.environment(appLanguageKey); }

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
