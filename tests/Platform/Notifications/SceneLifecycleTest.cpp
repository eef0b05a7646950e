/*
 * Walks one SceneLifecycle through a series of phases and checks what each does to the
 * notification center and task scheduler it was built on. While active, an added notification goes
 * through the delegate and a submitted task stays unlaunched; in background the reverse holds, and
 * inactive does neither.
 */
#include "Platform/Notifications/SceneLifecycle.h"

#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Platform/Notifications/RecordingPresenter.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform;
using namespace platform::notifications;
using platform::ui::ScenePhase;

namespace {

TEST(SceneLifecycleTest, ThePhaseDecidesInFrontPresentationRefreshLaunchesAndTheBackgroundHook) {
    MainActor actor;
    actor.setManualMode(true);
    TemporaryDirectory data;
    UserNotificationCenter center(actor, data.path(), actor.manualClock());
    center.requestAuthorization({});
    auto delegate = std::make_shared<test_support::RecordingDelegate>();
    center.setDelegate(delegate);
    ManualTimer timer;
    BackgroundTaskScheduler scheduler(actor, actor.manualClock(), timer);
    scheduler.registerLaunchHandler("app.tandri.Tandri.refresh", [](auto) {});
    SceneLifecycle scene(center, scheduler);
    int backgrounds = 0;
    scene.setDidEnterBackground([&] { ++backgrounds; });

    struct Step {
        ScenePhase phase;
        bool throughDelegate;
        bool launches;
        int backgrounds;
    };
    // The hook counts arrivals in background from another phase: the first row expects 0, the
    // fourth 1 and the sixth 2.
    const Step steps[] = {
        {ScenePhase::background, false, true, 0}, // as before any page connects
        {ScenePhase::active, true, false, 0},     {ScenePhase::inactive, false, false, 0},
        {ScenePhase::background, false, true, 1}, {ScenePhase::active, true, false, 1},
        {ScenePhase::background, false, true, 2},
    };
    int index = 0;
    for (const auto& [phase, throughDelegate, launches, expectedBackgrounds] : steps) {
        scene.setPhase(phase);
        EXPECT_EQ(scene.phase(), phase);
        // Cleared so each step counts its own notification.
        delegate->presented.clear();
        center.add({"id" + std::to_string(index), {}, NotificationTrigger::none});
        EXPECT_EQ(delegate->presented.size(), throughDelegate ? 1u : 0u) << index;
        // Rows two and three submit without launching, yet row four expects one launch, so
        // requests under one identifier must not pile up.
        scheduler.submit({"app.tandri.Tandri.refresh", std::nullopt});
        EXPECT_EQ(scheduler.launchDueTasks().size(), launches ? 1u : 0u) << index;
        EXPECT_EQ(backgrounds, expectedBackgrounds) << index;
        ++index;
    }
}

} // namespace
