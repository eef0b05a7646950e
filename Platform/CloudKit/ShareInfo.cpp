/*
 * Applies each edit of a share twice: to the state the getters show, and to the pending changes
 * kept for the next save. Removals and denials are recorded only for entries found in the current
 * lists.
 */
#include "Platform/CloudKit/ShareInfo.h"

#include <algorithm>

namespace platform::cloudkit {

void ShareInfo::setPublicPermission(ShareParticipantPermission permission) {
    publicPermission_ = permission;
    pending_.publicPermission = permission;
}

void ShareInfo::setAllowsAccessRequests(bool allows) {
    allowsAccessRequests_ = allows;
    pending_.allowsAccessRequests = allows;
}

const ShareParticipant* ShareInfo::owner() const {
    const auto found =
        std::find_if(participants_.begin(), participants_.end(), [](const ShareParticipant& participant) {
            return participant.role == ShareParticipantRole::owner;
        });
    // The pointer leads into participants_, so it lasts only until that list changes.
    return found == participants_.end() ? nullptr : &*found;
}

void ShareInfo::addParticipant(ShareParticipant participant) {
    participants_.push_back(participant);
    pending_.addedParticipants.push_back(participant);
}

void ShareInfo::removeParticipant(ShareParticipant participant) {
    // The match compares every field, so a copy with, say, another permission is not found and
    // nothing happens.
    const auto found = std::find(participants_.begin(), participants_.end(), participant);
    if (found == participants_.end())
        return;
    participants_.erase(found);
    // A pending removal is kept by user record name; a participant without one only leaves the
    // local list.
    if (participant.userIdentity.userRecordName)
        pending_.removedUserRecordNames.push_back(*participant.userIdentity.userRecordName);
}

// The list is taken by value, so a caller may pass requesters() itself while entries are erased
// from it.
void ShareInfo::denyRequesters(std::vector<ShareAccessRequester> denied) {
    for (const auto& requester : denied) {
        const auto found = std::find(requesters_.begin(), requesters_.end(), requester);
        if (found == requesters_.end())
            continue;
        requesters_.erase(found);
        if (const auto name = requesterUserRecordName(requester))
            pending_.deniedUserRecordNames.push_back(*name);
    }
}

std::optional<std::string> requesterUserRecordName(const ShareAccessRequester& requester) {
    if (requester.participantLookupInfo.userRecordName)
        return requester.participantLookupInfo.userRecordName;
    return requester.userIdentity.userRecordName;
}

} // namespace platform::cloudkit
