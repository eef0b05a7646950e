#pragma once

#include "Platform/Notifications/BackgroundTaskScheduler.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/WebHost.h"

#include <functional>

namespace platform::notifications {

// The app's one scene: active while a page shows it, else in the background,
// as it is before any page connects. In front, notifications go through the
// delegate and no refresh task launches; entering the background calls the
// scene delegate's hook. Main actor only.
class SceneLifecycle {
public:
    SceneLifecycle(UserNotificationCenter& center, BackgroundTaskScheduler& scheduler);

    // Follows the page's visibility from now on.
    void attach(ui::WebHost& host);
    ui::ScenePhase phase() const { return phase_; }
    void setPhase(ui::ScenePhase phase);
    void setDidEnterBackground(std::function<void()> hook) { didEnterBackground_ = std::move(hook); }

private:
    UserNotificationCenter& center_;
    BackgroundTaskScheduler& scheduler_;
    ui::ScenePhase phase_ = ui::ScenePhase::background;
    std::function<void()> didEnterBackground_;
};

} // namespace platform::notifications
