#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/App/PartnerNudgeKind.h"
#include "Tandri/Settings/SettingsStore.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// "--kovalt-reset-user-defaults" anywhere among the arguments empties the
// app's whole defaults domain; to be called before anything reads a setting.
void resetUserDefaultsIfAsked(const std::vector<std::string>& arguments, platform::UserDefaults& defaults);
// "-KovaltSeedProfileName NAME": the own name, with the four first-run prompts done.
void seedProfileIfAsked(const std::vector<std::string>& arguments, SettingsStore& settings);

// The alert titles of the three nudge kinds for the partner's name.
std::map<PartnerNudgeKind, std::string> nudgeSubscriptionTitles(const std::string& name,
                                                                AppLanguage language);

// What the start-up task asks of the platform for notifications.
struct NotificationStartUp {
    platform::notifications::UserNotificationCenter& center;
    // Its outcome reaches the application delegate.
    std::function<void()> registerForRemoteNotifications;
    // Runs the cloud steps, which read no setting; the app runs them off the
    // main actor, so that no screen waits for the cloud.
    std::function<void(std::function<void()>)> runCloudSteps = [](std::function<void()> steps) { steps(); };
    platform::CancellationToken cancellation;
};

// Notification authorization, then remote-notification registration whatever
// the answer, then the push subscriptions in their fixed order, one after the
// other. Each failure is written to the console and the next step still runs,
// except that a failed nudge subscription skips the nudge purge. Main thread;
// never throws.
void configureNotificationsAndSubscriptions(AppServices& services, SettingsStore& settings,
                                            const NotificationStartUp& notifications);

} // namespace tandri
