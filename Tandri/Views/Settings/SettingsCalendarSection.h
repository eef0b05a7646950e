#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Settings/SettingsCalendarActions.h"

namespace tandri {

// The "Language" section: the app language, each option in its own language.
platform::ui::Node settingsLanguageSection(SettingsStore& settings, AppLanguage language);

// The "Calendars to Share" section: the access row without access; with it
// the app calendar's creation, a toggle per calendar, the default visibility
// and the footer of whom they are shared with and what only other devices share.
platform::ui::Node settingsCalendarsSection(const SettingsCalendarActions& actions, AppLanguage language);

} // namespace tandri
