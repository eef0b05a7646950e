#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandri {

class CloudKitCoupleSpaceService;
class SettingsStore;
class ShareAccessRequestInbox;

// What the panel works with beyond the settings in its environment; all outlive it.
struct ShareAccessRequestPanelDependencies {
    std::function<std::shared_ptr<CloudKitCoupleSpaceService>()> cloudService; // made and kept on first use
    std::function<void()> requestSync;                                         // one foreground sync, gated
    ShareAccessRequestInbox& inbox;   // the one the sync refreshes too
    platform::UserDefaults& defaults; // the error texts' language, the outside-approval flag
    platform::NotificationCenter& notificationCenter;
    std::vector<std::string> preferredLanguages;
};

// Join requests to invite-only shares, both sides: the user's own request
// while it waits, and a card with Approve and Decline for each person
// waiting to join the user's share. While shown it polls for both.
struct ShareAccessRequestPanel {
    std::shared_ptr<const ShareAccessRequestPanelDependencies> dependencies;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The owner side: requests exist on this system, nobody joined the own
    // share yet, and the user started pairing or knows the partner's share.
    static bool acceptsJoinRequests(const SettingsStore& settings, const CloudKitCoupleSpaceService& service);
    // Unpaired, with nothing asked for here: a share approved elsewhere may show up.
    static bool watchesForOutsideApproval(const SettingsStore& settings,
                                          const CloudKitCoupleSpaceService& service);
};

} // namespace tandri
