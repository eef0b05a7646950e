#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/Environment.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sync/RequestSync.h"
#include "Tandri/Sync/SyncEnvironment.h"
#include "Tandri/Sync/SyncGate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandri {

// What the screens reach beside the settings, handed down by their presenter;
// each outlives every screen that holds it.
inline const platform::ui::EnvironmentKey<platform::persistence::ModelContext*> modelContextKey{
    "tandri.modelContext"};
inline const platform::ui::EnvironmentKey<AppServices*> appServicesKey{"tandri.services"};
// The app's one sync gate, for the screens' runs that must not overlap a sync.
inline const platform::ui::EnvironmentKey<SyncGate*> syncGateKey{"tandri.syncGate"};
// The screens' "now": the clock the comment service was built with.
inline const platform::ui::EnvironmentKey<std::shared_ptr<const platform::Clock>> clockKey{"tandri.clock"};
// Asks for one foreground sync; returns when it ended or was refused.
inline const platform::ui::EnvironmentKey<std::function<void()>> requestSyncKey{"tandri.requestSync"};
// The system's preferred languages, which choose the language of cloud error texts.
inline const platform::ui::EnvironmentKey<std::vector<std::string>> preferredLanguagesKey{
    "tandri.preferredLanguages"};
// The device's own locale, which the pairing report names; the screens write in the app language's, which
// the root view hands down as the locale.
inline const platform::ui::EnvironmentKey<std::string> deviceLocaleKey{"tandri.deviceLocale", "en_US"};

// The screen's clock; the main actor's when the presenter handed none down.
inline std::shared_ptr<const platform::Clock> screenClock(platform::ui::ViewContext& context) {
    if (auto clock = context.environment(clockKey))
        return clock;
    return context.mainActor().clock();
}

// The content with every value above, taken from the app's sync environment;
// its sync requests run on the given settings and context.
inline platform::ui::Node withScreenEnvironment(platform::ui::Node content, const SyncEnvironment& sync,
                                                SettingsStore& settings,
                                                platform::persistence::ModelContext& modelContext) {
    return std::move(content)
        .environmentValue(modelContextKey, &modelContext)
        .environmentValue(appServicesKey, &sync.services)
        .environmentValue(syncGateKey, &sync.gate)
        .environmentValue(clockKey, std::shared_ptr<const platform::Clock>(sync.device.clock))
        .environmentValue(requestSyncKey, std::function<void()>([&sync, &settings, &modelContext] {
                              requestSync(sync, settings, modelContext);
                          }))
        .environmentValue(preferredLanguagesKey, sync.device.preferredLanguages);
}

} // namespace tandri
