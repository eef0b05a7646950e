#pragma once

#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/CancellationToken.h"

#include <optional>
#include <string>

namespace tandri {

class CloudKitCoupleSpaceService;

// A share that would replace the current pairing, held until the user confirms.
struct PendingReplacementShare {
    platform::cloudkit::ShareMetadata metadata;
    std::string ownerID; // the share's zone owner, unchanged
};

// The one held share of the process; a later deferral replaces an earlier
// one, and nothing is kept past the process. Main thread only.
class PendingReplacementShareSlot {
public:
    void hold(PendingReplacementShare share) { held_ = std::move(share); }
    const std::optional<PendingReplacementShare>& peek() const { return held_; }
    std::optional<PendingReplacementShare> take();
    void clear() { held_.reset(); }
    // Empties the slot unless a later deferral replaced that share meanwhile.
    void clearIfHolding(const PendingReplacementShare& share);

private:
    std::optional<PendingReplacementShare> held_;
};

PendingReplacementShareSlot& pendingReplacementShare();

// Accepts the held share after the user confirmed, before anything of the
// current pairing is torn down, so a failure leaves both partners and the held
// share in place. The share is looked up again by its link: the stub throws
// notInvitedToShare, the user's own share or another owner's
// ReplacementShareError. The slot is emptied on the main actor only once the
// share is accepted; the caller then leaves the old pairing and records the
// new owner for the sync. Blocking; runs on a worker.
void acceptReplacementShare(
    CloudKitCoupleSpaceService& service, const PendingReplacementShare& held,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
