/*
 * Holds a share that would replace the current pairing, and accepts it on request. Acceptance uses
 * the held metadata only for its link and owner: it fetches fresh metadata, checks that, accepts
 * it, and then has the slot cleared on the main actor.
 */
#include "Tandri/Sharing/PendingReplacementShare.h"

#include "Platform/Foundation/MainActor.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/ReplacementShareError.h"

#include <utility>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

std::optional<std::string> shareURL(const cloudkit::ShareMetadata& metadata) {
    if (!metadata.share.isShare())
        return std::nullopt;
    return metadata.share.share().url();
}

bool isSameShare(const PendingReplacementShare& a, const PendingReplacementShare& b) {
    return a.ownerID == b.ownerID && a.metadata.share.recordID() == b.metadata.share.recordID() &&
           shareURL(a.metadata) == shareURL(b.metadata);
}

} // namespace

std::optional<PendingReplacementShare> PendingReplacementShareSlot::take() {
    // Moving out of an optional leaves it engaged, so the exchange is what empties the slot; a
    // second take() returns nothing.
    return std::exchange(held_, std::nullopt);
}

void PendingReplacementShareSlot::clearIfHolding(const PendingReplacementShare& share) {
    // Another share may have taken the slot while this one was being accepted, and that one must
    // stay.
    if (held_ && isSameShare(*held_, share))
        held_.reset();
}

PendingReplacementShareSlot& pendingReplacementShare() {
    static PendingReplacementShareSlot slot;
    return slot;
}

void acceptReplacementShare(CloudKitCoupleSpaceService& service, const PendingReplacementShare& held,
                            const platform::CancellationToken& cancellation) {
    const auto url = shareURL(held.metadata);
    if (!url)
        throw ReplacementShareError(ReplacementShareErrorCode::shareWithoutLink);
    // Held metadata may be stale (the owner may have shut the user out since)
    // and came from outside; only what the link leads to now counts.
    const auto current = fetchShareMetadata(service, *url, cancellation);
    if (isUninvitedShareMetadataStub(current))
        throw CloudKitSharingError::notInvitedToShare();
    if (current.participantRole == cloudkit::ShareParticipantRole::owner)
        throw ReplacementShareError(ReplacementShareErrorCode::ownShare);
    // The link must still lead to a share of the owner held here, or the user would be paired with
    // someone else.
    if (current.share.recordID().zoneID.ownerName != held.ownerID)
        throw ReplacementShareError(ReplacementShareErrorCode::otherOwner);
    acceptShare(service, current, cancellation);
    // This is reached only after acceptShare returns, so a failure leaves the slot as it was. The
    // share is captured by copy because the caller's reference may be gone when the task runs.
    platform::MainActor::shared().post([held] { pendingReplacementShare().clearIfHolding(held); });
}

} // namespace tandri
