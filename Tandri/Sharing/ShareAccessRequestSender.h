#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {
class CloudKitCoupleSpaceService;
class SettingsStore;
} // namespace tandri

// The requester's side of access requests: sending one, and noticing that
// the owner let the user in. Main thread only.
namespace tandri::ShareAccessRequestSender {

// The link of an invite-only share that the user opened without being
// invited: the share's URL, or none when the cloud gave no link.
struct UninvitedLink {
    std::optional<std::string> url;

    static UninvitedLink withURL(std::string url) { return {std::move(url)}; }
    static UninvitedLink withoutURL() { return {}; }

    bool operator==(const UninvitedLink&) const = default;
};

// The one uninvited link waiting for the application shell, which takes it
// (reads and empties the slot) on "KovaltUninvitedShareLink"; a later link
// overwrites it.
std::optional<UninvitedLink>& pendingUninvitedLink();

// Asks to join the share at the URL and remembers it with the owners of the
// zones joined so far, so that a new owner later shows the approval. False,
// sending nothing, where the platform offers no access requests. The
// request's error is thrown and then nothing is remembered.
bool send(const std::string& url, CloudKitCoupleSpaceService& service, SettingsStore& settings);
// The two halves of send, for a caller whose cloud work runs off the main
// actor: the request, which answers the owners joined before it (none,
// sending nothing, where the platform offers no requests), and then, on the
// main actor, remembering it.
std::optional<std::vector<std::string>>
askToJoin(const std::string& url, CloudKitCoupleSpaceService& service,
          const platform::CancellationToken& cancellation = platform::CancellationToken::none());
void rememberPendingRequest(const std::string& url, std::vector<std::string> knownOwnerIDs,
                            SettingsStore& settings);

// An approval of a request asked for outside the app: the unpaired user,
// with nothing asked for here, finds a joined zone of a person. Then the
// next sync is told to pick it up. Never throws.
bool detectShareApprovedOutsideApp(CloudKitCoupleSpaceService& service, const SettingsStore& settings,
                                   platform::UserDefaults& defaults,
                                   platform::NotificationCenter& notificationCenter);
// Its three steps, for a caller whose cloud work runs off the main actor:
// whether the settings leave room for one (main actor), whether a joined zone
// shows one (the cloud call), and telling the next sync (main actor).
bool mayFindShareApprovedOutsideApp(const SettingsStore& settings);
bool findsShareApprovedOutsideApp(CloudKitCoupleSpaceService& service);
void announceShareApprovedOutsideApp(platform::UserDefaults& defaults,
                                     platform::NotificationCenter& notificationCenter);

} // namespace tandri::ShareAccessRequestSender
