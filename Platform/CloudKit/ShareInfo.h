#pragma once

#include "Platform/CloudKit/RecordID.h"
#include "Platform/CloudKit/ShareParticipant.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// What a share record holds beyond its fields. Like a record's changed keys,
// the owner's edits (public permission, access requests, participants added
// or removed, requesters denied) are kept as pending changes, and a save
// applies only those: a participant who joined since the fetch stays.
class ShareInfo {
public:
    struct PendingChanges {
        std::optional<ShareParticipantPermission> publicPermission;
        std::optional<bool> allowsAccessRequests;
        std::vector<ShareParticipant> addedParticipants;
        std::vector<std::string> removedUserRecordNames;
        std::vector<std::string> deniedUserRecordNames;

        bool operator==(const PendingChanges&) const = default;
    };

    ShareInfo() = default;
    explicit ShareInfo(RecordID rootRecordID) : rootRecordID_(std::move(rootRecordID)) {}

    const RecordID& rootRecordID() const { return rootRecordID_; }
    // "https://<host>/share/<token>", minted by the cloud when the share is first saved.
    const std::optional<std::string>& url() const { return url_; }

    ShareParticipantPermission publicPermission() const { return publicPermission_; }
    void setPublicPermission(ShareParticipantPermission permission);
    // Absent where the platform offers no access requests.
    std::optional<bool> allowsAccessRequests() const { return allowsAccessRequests_; }
    void setAllowsAccessRequests(bool allows);

    const std::vector<ShareParticipant>& participants() const { return participants_; }
    const ShareParticipant* owner() const;
    // A participant from a look-up (Container::fetchShareParticipants); the
    // cloud decides its acceptance status when the share is saved.
    void addParticipant(ShareParticipant participant);
    void removeParticipant(ShareParticipant participant);

    const std::vector<ShareAccessRequester>& requesters() const { return requesters_; }
    void denyRequesters(std::vector<ShareAccessRequester> requesters);

    const PendingChanges& pendingChanges() const { return pending_; }
    bool hasPendingChanges() const { return pending_ != PendingChanges{}; }

    // Set by the cloud (and by archives); a client's values are never trusted.
    void setRootRecordID(RecordID rootRecordID) { rootRecordID_ = std::move(rootRecordID); }
    void setURL(std::optional<std::string> url) { url_ = std::move(url); }
    void setParticipants(std::vector<ShareParticipant> participants) {
        participants_ = std::move(participants);
    }
    void setRequesters(std::vector<ShareAccessRequester> requesters) { requesters_ = std::move(requesters); }
    void setPendingChanges(PendingChanges pending) { pending_ = std::move(pending); }
    void setStoredPublicPermission(ShareParticipantPermission permission) { publicPermission_ = permission; }
    void setStoredAllowsAccessRequests(std::optional<bool> allows) { allowsAccessRequests_ = allows; }
    void clearPendingChanges() { pending_ = {}; }

    bool operator==(const ShareInfo&) const = default;

private:
    RecordID rootRecordID_;
    std::optional<std::string> url_;
    ShareParticipantPermission publicPermission_ = ShareParticipantPermission::none;
    std::optional<bool> allowsAccessRequests_;
    std::vector<ShareParticipant> participants_;
    std::vector<ShareAccessRequester> requesters_;
    PendingChanges pending_;
};

// The user record name that identifies a requester: the look-up's, else the identity's.
std::optional<std::string> requesterUserRecordName(const ShareAccessRequester& requester);

} // namespace platform::cloudkit
