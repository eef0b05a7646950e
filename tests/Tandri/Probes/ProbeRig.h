#pragma once

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"
#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri::test_support {

// Alice's phone of the sync rig with the probes' context over it, a manual
// main actor and the console lines captured.
struct ProbeRig : SyncEntryRig {
    ProbeRig() { platform::MainActor::shared().setManualMode(true); }
    ~ProbeRig() {
        platform::MainActor::shared().runUntilIdle();
        platform::MainActor::shared().setManualMode(false);
    }

    LaunchArgumentProbeContext probeContext() {
        return {
            environment,        settings,
            context(),          *defaults,
            notificationCenter, [this]() -> IncomingShareEnvironment& { return incomingShareEnvironment(); }};
    }
    // Made on first use, as the app makes it, so a run without share links makes no cloud service.
    IncomingShareEnvironment& incomingShareEnvironment() {
        if (!incomingShares)
            incomingShares.emplace(IncomingShareEnvironment{
                *services.cloudKitService(),
                *defaults,
                notificationCenter,
                {"en-US"},
                [this](std::function<void()> work) { startedWork.push_back(std::move(work)); }});
        return *incomingShares;
    }
    // An invitation to a walk an hour from now, stored; the invitee is the other partner.
    std::shared_ptr<EventInvitation> storeInvitation(const std::string& id, const std::string& creator,
                                                     const std::string& status, double createdAfterNow = 0,
                                                     bool archived = false) {
        const platform::Date now = clock->now();
        auto invitation = std::make_shared<EventInvitation>(EventInvitation{
            .id = id,
            .creatorMemberID = creator,
            .inviteeMemberID = creator == "_alice" ? "_ben" : "_alice",
            .title = "Walk",
            .startDate = now.addingSeconds(3600),
            .endDate = now.addingSeconds(7200),
            .statusRawValue = status,
            .createdAt = now.addingSeconds(createdAfterNow),
            .updatedAt = now,
            .archivedAt = archived ? std::optional<platform::Date>(now) : std::nullopt,
        });
        context().insert(invitation);
        context().save();
        return invitation;
    }
    // The console lines the probes wrote for these arguments.
    std::vector<std::string> run(const std::vector<std::string>& arguments) {
        console->clear();
        runLaunchArgumentProbes(probeContext(), arguments);
        return console->messages(platform::consoleCategory);
    }

    platform::NotificationCenter notificationCenter;
    // Work the incoming-share path starts waits here until a test runs it.
    std::vector<std::function<void()>> startedWork;
    std::optional<IncomingShareEnvironment> incomingShares;
    std::shared_ptr<platform::CapturingLogSink> console = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment consoleAttachment{console};
};

} // namespace tandri::test_support
