/*
 * Forwards scene events: share metadata, whether it arrives at connection or later, goes to
 * handleIncomingShareMetadata, and entering the background schedules the next sync.
 */
#include "Tandri/Sharing/KovaltSceneDelegate.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Tandri/Sharing/BackgroundSyncScheduling.h"
#include "Tandri/Sharing/IncomingShareHandling.h"

namespace tandri {

void KovaltSceneDelegate::sceneWillConnectToSession(
    const std::optional<platform::cloudkit::ShareMetadata>& shareMetadata) {
    // A connection without share metadata needs nothing further.
    if (!shareMetadata)
        return;
    platform::writeConsoleLine("Kovalt scene delegate received CloudKit share metadata at connection");
    handleIncomingShareMetadata(*shareMetadata, environment_);
}

void KovaltSceneDelegate::windowSceneUserDidAcceptCloudKitShare(
    const platform::cloudkit::ShareMetadata& metadata) {
    platform::writeConsoleLine("Kovalt scene delegate received CloudKit share metadata");
    handleIncomingShareMetadata(metadata, environment_);
}

void KovaltSceneDelegate::sceneDidEnterBackground() {
    platform::MainActor::shared().post([] {
        // The runner is looked up when the block runs, not when the scene enters the background;
        // without one, nothing is scheduled.
        if (const auto runner = BackgroundSyncScheduling::shared())
            runner->scheduleNext();
    });
}

} // namespace tandri
