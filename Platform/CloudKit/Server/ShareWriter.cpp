/*
 * Turns what an owner asks for into the share content that is stored. A new share is built from a
 * blank ShareInfo and then passes its added participants through applyEdits, the same path later
 * edits take, so both follow one set of rules. People who gain or lose the share are reported in
 * ShareMembershipChanges for the caller to act on; the store is only read here, for user accounts.
 */
#include "Platform/CloudKit/Server/ShareWriter.h"

#include "Platform/CloudKit/Server/ShareURL.h"

#include <algorithm>

namespace platform::cloudkit {

UserIdentity identityOf(const UserAccount& account) {
    UserIdentity identity;
    identity.userRecordName = account.userRecordName;
    identity.lookupInfo = {account.emailAddress, account.phoneNumber, account.userRecordName};
    identity.nameComponents = account.nameComponents;
    return identity;
}

// A permission of none passes in every region, so invite-only shares can still be made there and
// an existing link can be turned off.
std::optional<CloudError> ShareWriter::refuseForRegion(ShareParticipantPermission permission) const {
    if (!call_.configuration.refusesLinkShares || permission == ShareParticipantPermission::none)
        return std::nullopt;
    CloudError error(CloudErrorCode::serverRejectedRequest, "The server rejected the request.");
    error.setServerErrorDescription("ShareTypeUnsupported: link shares are not available in this region");
    return error;
}

std::optional<CloudError> ShareWriter::createShare(Record& share, ShareMembershipChanges& changes,
                                                   std::string& mintedToken) {
    const ShareInfo& asked = share.share();
    if (auto refused = refuseForRegion(asked.publicPermission()))
        return refused;
    const auto owner = call_.store.user(call_.user);
    if (!owner)
        return CloudError(CloudErrorCode::notAuthenticated);
    // Starting from the root record ID alone keeps any URL or participant list the client filled
    // in out of the stored share.
    ShareInfo stored(asked.rootRecordID());
    const auto minted = ShareURL::mint(call_.configuration);
    stored.setURL(minted.url);
    stored.setStoredPublicPermission(asked.publicPermission());
    if (call_.configuration.offersAccessRequests)
        stored.setStoredAllowsAccessRequests(asked.allowsAccessRequests().value_or(false));
    ShareParticipant ownerParticipant;
    ownerParticipant.role = ShareParticipantRole::owner;
    ownerParticipant.acceptanceStatus = ShareParticipantAcceptanceStatus::accepted;
    ownerParticipant.permission = ShareParticipantPermission::readWrite;
    ownerParticipant.userIdentity = identityOf(*owner);
    stored.setParticipants({ownerParticipant});
    // Removals and denials in the request are dropped, since a new share has nobody to remove.
    ShareInfo::PendingChanges additions;
    additions.addedParticipants = asked.pendingChanges().addedParticipants;
    if (auto error = applyEdits(additions, stored, changes))
        return error;
    // asked refers into share, so the content is replaced only after the last read of it, and a
    // refused share stays as it came.
    share.setShareInfo(std::move(stored));
    mintedToken = minted.token;
    return std::nullopt;
}

// Works on copies of the two lists and writes them back at the end. The permission settings change
// stored at once, so on an error the caller has to discard stored.
std::optional<CloudError> ShareWriter::applyEdits(const ShareInfo::PendingChanges& edits, ShareInfo& stored,
                                                  ShareMembershipChanges& changes) {
    if (edits.publicPermission) {
        if (auto refused = refuseForRegion(*edits.publicPermission))
            return refused;
        stored.setStoredPublicPermission(*edits.publicPermission);
    }
    if (edits.allowsAccessRequests && call_.configuration.offersAccessRequests)
        stored.setStoredAllowsAccessRequests(*edits.allowsAccessRequests);

    auto participants = stored.participants();
    auto requesters = stored.requesters();
    // Removals run before additions, so someone named in both is taken off and added afresh with
    // the new permission.
    for (const auto& removed : edits.removedUserRecordNames) {
        const auto before = participants.size();
        std::erase_if(participants, [&](const ShareParticipant& participant) {
            return participant.role != ShareParticipantRole::owner &&
                   participant.userIdentity.userRecordName == removed;
        });
        if (participants.size() != before)
            changes.left.push_back(removed);
    }
    for (const auto& added : edits.addedParticipants) {
        const auto& name = added.userIdentity.userRecordName;
        const auto account = name ? call_.store.user(*name) : std::nullopt;
        if (!account)
            return CloudError(CloudErrorCode::invalidArguments, "A participant is not a known user.");
        const bool present =
            std::any_of(participants.begin(), participants.end(),
                        [&](const ShareParticipant& p) { return p.userIdentity.userRecordName == name; });
        // Adding someone already present changes nothing, not even their permission, and a name
        // listed twice is added once.
        if (present)
            continue;
        ShareParticipant participant;
        participant.role = ShareParticipantRole::privateUser;
        participant.permission = added.permission == ShareParticipantPermission::readWrite
                                     ? ShareParticipantPermission::readWrite
                                     : ShareParticipantPermission::readOnly;
        participant.userIdentity = identityOf(*account);
        const auto requester =
            std::find_if(requesters.begin(), requesters.end(),
                         [&](const ShareAccessRequester& r) { return requesterUserRecordName(r) == name; });
        // Someone who asked to join has already agreed, so approval makes them a member at once;
        // anyone else starts as pending.
        if (requester != requesters.end()) {
            participant.acceptanceStatus = ShareParticipantAcceptanceStatus::accepted;
            participant.isApprovedRequester = true;
            requesters.erase(requester);
            changes.joined.push_back(*name);
            // The name can have landed in left above; it must not be reported both ways.
            std::erase(changes.left, *name);
        } else {
            participant.acceptanceStatus = ShareParticipantAcceptanceStatus::pending;
        }
        participants.push_back(std::move(participant));
    }
    // Denials come last: a requester both added and denied is already a participant and off this
    // list, so the denial finds nothing.
    for (const auto& denied : edits.deniedUserRecordNames)
        std::erase_if(requesters,
                      [&](const ShareAccessRequester& r) { return requesterUserRecordName(r) == denied; });
    stored.setParticipants(std::move(participants));
    stored.setRequesters(std::move(requesters));
    return std::nullopt;
}

} // namespace platform::cloudkit
