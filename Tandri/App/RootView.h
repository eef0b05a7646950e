#pragma once

#include "Platform/Foundation/Observable.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/ViewContext.h"
#include "Platform/UI/Views.h"
#include "Tandri/App/KovaltTab.h"
#include "Tandri/App/RootViewRecords.h"
#include "Tandri/App/RootViewSyncTriggers.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sharing/PairingStatus.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandri {

class ExistingICloudDataDecision;
class PairingConflictResolution;
class RootStartUpSequence;

// A tab as the tab bar shows it.
struct RootTabLabel {
    KovaltTab tab;
    const char* english;
    const char* chinese;
    const char* symbol;
};

// The four tabs in their order.
const std::array<RootTabLabel, 4>& rootTabLabels();
std::string rootTabTitle(KovaltTab tab, AppLanguage language);

// The two counts behind the badges, from the root view's records, the
// settings and the current time.
using RootBadgeSource =
    std::function<RootBadgeCounts(const RootViewRecords&, const SettingsStore&, platform::Date now)>;

// The unread comments and the pending actions of the activity feed's rules.
RootBadgeCounts countRootBadges(const RootViewRecords& records, const SettingsStore& settings,
                                platform::Date now);

// What the root view works with beyond the settings in its environment; all
// outlive the view.
struct RootViewDependencies {
    platform::persistence::ModelContext& modelContext;
    RootViewSyncTriggers& triggers;
    platform::notifications::UserNotificationCenter& notificationCenter;
    // The scene's phase, set by the page's visibility.
    const platform::Observable<platform::ui::ScenePhase>& scenePhase;
    RootBadgeSource badgeCounts;
    // The app's start-up task, run once the view is first shown.
    std::function<void()> startUpTask;
    // Settles the pairing alerts' answers; without it no pairing alert shows.
    PairingConflictResolution* pairingResolution = nullptr;
    // The start-up prompts and the recovery sheet's two answers; without
    // both no prompt shows.
    RootStartUpSequence* startUpSequence = nullptr;
    ExistingICloudDataDecision* existingICloudData = nullptr;
    // Where the settings tab is asked to look; setting it brings that tab in front.
    platform::Observable<std::optional<SettingsFocusTarget>>* settingsFocus = nullptr;
};

// The pairing status the settings record now.
PairingStatus rootPairingStatus(const SettingsStore& settings);

// The frame of the app: the four tabs, each in a navigation stack of its own,
// their badges and the application badge, and the root-level triggers. The
// tabs' screens come with their own subsystems; until then a tab is empty.
struct RootView {
    std::shared_ptr<const RootViewDependencies> dependencies;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

// The root view's four records, fetched live.
RootViewRecords fetchRootViewRecords(platform::ui::ViewContext& context,
                                     platform::persistence::ModelContext& store);

} // namespace tandri
