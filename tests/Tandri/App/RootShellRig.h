#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/App/RootView.h"
#include "Tandri/App/RootViewSyncTriggers.h"
#include "Tandri/Cloud/KovaltPrewarm.h"
#include "Tandri/Sharing/PreparedCloudShare.h"
#include "tests/Tandri/App/ShellRig.h"

#include <memory>
#include <optional>

namespace tandri::test_support {

// The shell rig with the root view's sync triggers over it and what the root
// view is handed: a scene phase set by hand and a start-up task that counts its runs.
struct RootShellRig : ShellRig {
    explicit RootShellRig(platform::ui::ScenePhase phase = platform::ui::ScenePhase::background)
        : scenePhase(phase) {}

    // The root view over the rig's dependencies, not yet run.
    void openRoot(const platform::ui::EnvironmentValues& values) {
        driver.emplace(
            actor, [dependencies = dependencies] { return platform::ui::view(RootView{dependencies}); },
            values);
    }

    platform::NotificationCenter notices;
    CloudCallWorkers workers{actor};
    // On the rig's workers, which its end cancels and joins, as the app's.
    KovaltPrewarm<PreparedCloudShare> prewarm{
        [this](std::function<void(const platform::CancellationToken&)> preparation) {
            workers.start(std::move(preparation));
        }};
    RootViewSyncTriggers triggers{RootViewSyncContext{environment, settings, *defaults, context(), notices,
                                                      actor, workers, prewarm,
                                                      platform::CancellationToken()}};
    platform::Observable<platform::ui::ScenePhase> scenePhase;
    int startUpRuns = 0;
    std::shared_ptr<const RootViewDependencies> dependencies =
        std::make_shared<const RootViewDependencies>(RootViewDependencies{
            context(), triggers, *center, scenePhase, countRootBadges, [this] { ++startUpRuns; }});
    std::optional<platform::ui::HeadlessDriver> driver;
};

} // namespace tandri::test_support
