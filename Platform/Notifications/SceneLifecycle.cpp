/*
 * Turns the page's phase changes into the switches that the centre and the scheduler go by.
 */
#include "Platform/Notifications/SceneLifecycle.h"

namespace platform::notifications {

SceneLifecycle::SceneLifecycle(UserNotificationCenter& center, BackgroundTaskScheduler& scheduler)
    : center_(center), scheduler_(scheduler) {
    // setPhase ignores an unchanged phase and phase_ starts as background, so the starting state
    // has to be passed on here.
    center_.setSceneActive(false);
    scheduler_.setInBackground(true);
}

void SceneLifecycle::attach(ui::WebHost& host) {
    // The handler captures this object, which must outlive its use by the host.
    host.setScenePhaseHandler([this](ui::ScenePhase phase) { setPhase(phase); });
}

void SceneLifecycle::setPhase(ui::ScenePhase phase) {
    if (phase == phase_)
        return;
    phase_ = phase;
    const bool active = phase == ui::ScenePhase::active;
    center_.setSceneActive(active);
    scheduler_.setInBackground(phase == ui::ScenePhase::background);
    // The hook runs last, when both switches are already set.
    if (phase == ui::ScenePhase::background && didEnterBackground_)
        didEnterBackground_();
}

} // namespace platform::notifications
