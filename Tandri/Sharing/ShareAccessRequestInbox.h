#pragma once

#include "Platform/Foundation/Observable.h"
#include "Tandri/Sharing/ShareAccessRequester.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

class CloudKitCoupleSpaceService;
class SettingsStore;

// The people waiting to join the own share, as the owner is shown them. The
// recorded partner is let in without asking. Main thread only.
class ShareAccessRequestInbox {
public:
    // The one inbox of the process, made on first use.
    static ShareAccessRequestInbox& shared();

    const platform::Observable<std::vector<ShareAccessRequester>>& offered() const { return offered_; }
    const platform::Observable<bool>& shareTakesRequests() const { return shareTakesRequests_; }

    void clear();
    // Observers hear even when nobody had the id.
    void removeRequester(const std::string& requesterID);
    // Reads the own share's requesters again, lets the recorded partner in
    // and offers the others. Returns whether someone was let in. Never
    // throws: a failed read keeps the inbox as it was and is logged.
    bool refresh(CloudKitCoupleSpaceService& service, const SettingsStore& settings);

    // The two halves of refresh, for a caller whose cloud work runs off the
    // main actor: the read and the automatic approvals, given the settings
    // they are decided by, and then, on the main actor, showing the outcome.
    struct Reading {
        enum class Outcome { unchanged, takesNoRequests, read } outcome = Outcome::unchanged;
        std::vector<ShareAccessRequester> offered;
        bool approved = false;
    };
    static Reading read(CloudKitCoupleSpaceService& service,
                        const std::vector<std::string>& outgoingParticipantIDs,
                        const std::optional<std::string>& partnerShareOwnerID);
    bool apply(Reading reading);

private:
    platform::Observable<std::vector<ShareAccessRequester>> offered_;
    platform::Observable<bool> shareTakesRequests_{true};
};

} // namespace tandri
