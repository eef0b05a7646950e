#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Url.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Environment.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

enum class ScenePhase { active, inactive, background };

// Closes the sheet the view is in; does nothing outside a sheet.
struct DismissAction {
    std::function<void()> action;
    void operator()() const {
        if (action)
            action();
    }
};

// Opens an address outside the app: the page opens an https one in a new
// tab; the headless driver records it. Does nothing where no one set it.
struct OpenURLAction {
    std::function<void(const platform::Url&)> action;
    void operator()(const platform::Url& url) const {
        if (action)
            action(url);
    }
};

inline const EnvironmentKey<DismissAction> dismissKey{"dismiss"};
inline const EnvironmentKey<OpenURLAction> openURLKey{"openURL"};
inline const EnvironmentKey<ColorScheme> colorSchemeKey{"colorScheme", ColorScheme::light};
inline const EnvironmentKey<ScenePhase> scenePhaseKey{"scenePhase", ScenePhase::active};
// False under a disabled ancestor; button styles read it.
inline const EnvironmentKey<bool> isEnabledKey{"isEnabled", true};
// False behind the front tab of a tab view that keeps the tab built: its
// appear handlers and tasks wait until it comes to the front again.
inline const EnvironmentKey<bool> isOnScreenKey{"ui.isOnScreen", true};
// The user's current calendar (first weekday, time zone) and device locale.
inline const EnvironmentKey<std::shared_ptr<const platform::Calendar>> calendarKey{"calendar"};
inline const EnvironmentKey<std::string> localeKey{"locale", "en_US"};

} // namespace platform::ui
