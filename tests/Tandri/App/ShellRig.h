#pragma once

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri::test_support {

// The sync rig with what the shell adds: a main actor run by hand, the
// notification centre over the rig's folder, and the console lines.
struct ShellRig : SyncEntryRig {
    ShellRig() { actor.setManualMode(true); }

    std::vector<std::string> consoleLines() const { return console->messages(platform::consoleCategory); }

    platform::MainActor actor;
    std::shared_ptr<platform::notifications::UserNotificationCenter> center =
        std::make_shared<platform::notifications::UserNotificationCenter>(actor, directory.path(), clock);
    std::shared_ptr<platform::CapturingLogSink> console = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment consoleAttachment{console};
};

} // namespace tandri::test_support
