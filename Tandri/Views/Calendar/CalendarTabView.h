#pragma once

#include "Platform/Foundation/Observable.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/Binding.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/KovaltTab.h"
#include "Tandri/Sync/SyncEnvironment.h"
#include "Tandri/Views/Calendar/CalendarFocusRequest.h"

#include <functional>
#include <memory>
#include <optional>

namespace tandri {

// What the calendar tab works with beyond the settings in its environment;
// all outlive the tab.
struct CalendarTabDependencies {
    platform::persistence::ModelContext& modelContext;
    const SyncEnvironment& sync; // its services give the calendar access
    // The scene's phase; a return to active reads the calendar access again.
    const platform::Observable<platform::ui::ScenePhase>& scenePhase;
};

// The couple's calendar: one day as two lanes or one week as an agenda, under
// a top bar and week strip, with the setup guidance while the couple is not
// set up. Swipes step the date; pulling requests a sync; the root view's
// focus request jumps to a joint event.
struct CalendarTabView {
    std::shared_ptr<const CalendarTabDependencies> dependencies;
    platform::ui::Binding<std::optional<CalendarFocusRequest>> focusRequest;
    // Shows the settings tab at that section.
    std::function<void(SettingsFocusTarget)> onOpenSettings;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
