#pragma once

#include "Platform/Foundation/Observable.h"
#include "Tandri/Sharing/ShareAccessRequester.h"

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

private:
    platform::Observable<std::vector<ShareAccessRequester>> offered_;
    platform::Observable<bool> shareTakesRequests_{true};
};

} // namespace tandri
