#pragma once

#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/CancellationToken.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {
class NotificationCenter;
class UserDefaults;
} // namespace platform

namespace tandri {

class CloudKitCoupleSpaceService;

// What the incoming-share path runs against: the app's one cloud service, the
// standard user defaults, the default notification centre, the preferred
// languages the failure message is resolved with, and where work off the
// main actor starts (the app detaches it; tests keep it to join). It outlives
// the work it starts.
struct IncomingShareEnvironment {
    CloudKitCoupleSpaceService& service;
    platform::UserDefaults& defaults;
    platform::NotificationCenter& center;
    std::vector<std::string> preferredLanguages;
    std::function<void(std::function<void()>)> startWorker;
};

// Decides what becomes of share metadata the platform handed the app: the
// stub turns into the uninvited-link notice, a share that would replace the
// current pairing is held for the user's confirmation, anything else is
// accepted on a worker. Main thread; returns at once.
void handleIncomingShareMetadata(const platform::cloudkit::ShareMetadata& metadata,
                                 IncomingShareEnvironment& environment);

// Accepts and hands the owner to the next sync, posting the started and, on
// failure, the failed notice (with the user message) before rethrowing.
// Blocking; off the main actor.
void acceptIncomingShare(
    const platform::cloudkit::ShareMetadata& metadata, const std::string& ownerID,
    IncomingShareEnvironment& environment,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
