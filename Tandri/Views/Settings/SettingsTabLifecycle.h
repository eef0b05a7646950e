#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/UI/Binding.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/State.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/KovaltTab.h"
#include "Tandri/Views/Event/ScreenServices.h"
#include "Tandri/Views/Settings/SettingsCalendarActions.h"
#include "Tandri/Views/Settings/SettingsICloudProblemRefresh.h"

#include <functional>
#include <memory>
#include <optional>

namespace tandri {

// When the Us tab reloads and scrolls: as it comes on screen, as the scene
// becomes active again, as the event store reports a change of its calendars
// and as the root view's focus changes.
struct SettingsTabLifecycle {
    platform::ui::Binding<std::optional<SettingsFocusTarget>> focus;
    platform::ui::State<std::optional<platform::ui::ScrollTarget>> scrollTarget;
    SettingsCalendarActions calendarActions;
    SettingsICloudProblemRefresh iCloudProblemRefresh;
    ScreenServices screen;
    std::shared_ptr<const platform::Calendar> calendar;
    // Starts the send-back letter for the share-back focus.
    std::function<void()> startSendBackLetter;
    const platform::Observable<platform::ui::ScenePhase>* scenePhase = nullptr;

    void attach(platform::ui::ViewContext& context) const;
    // In the next turn, once the list has laid out its sections: scrolls the
    // focused section to the top and clears the focus.
    void handleFocus() const;
};

} // namespace tandri
