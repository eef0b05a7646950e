#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/Caller.h"
#include "Platform/CloudKit/Database.h"
#include "Platform/CloudKit/OperationConfiguration.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Json.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

class CloudConnection;

// One device of a user (or a signed-out device, without a user).
struct DeviceSession {
    std::optional<std::string> userRecordName;
    std::string deviceID;
};

// A container of the local cloud as one device sees it: the signed-in user's
// two databases, identity, account status, shares by URL and the device's
// push queue. Calls block and throw CloudError like Database's.
class Container {
public:
    // Opens the session's device with the cloud (in process: registers it).
    // Thrown: permissionFailure (10) for a device registered to another user.
    Container(std::shared_ptr<CloudConnection> connection, std::string containerIdentifier,
              DeviceSession session);
    // "iCloud." followed by the bundle identifier.
    static std::string defaultIdentifier(const std::string& bundleIdentifier) {
        return "iCloud." + bundleIdentifier;
    }

    const std::string& containerIdentifier() const { return caller_.containerIdentifier; }
    Database& privateCloudDatabase() { return privateDatabase_; }
    Database& sharedCloudDatabase() { return sharedDatabase_; }

    // Never fails: a signed-out device is noAccount; a set status error comes with the status.
    AccountStatusAnswer accountStatus() const;
    // The user's record ID (record name beginning "_", default zone); none
    // only under the "no result" fault.
    std::optional<RecordID>
    fetchUserRecordID(const CancellationToken& cancellation = CancellationToken::none(),
                      const OperationConfiguration& configuration = {});

    // The metadata of a share URL; none only under the "no result" fault.
    // Thrown: unknownItem (11) for a URL that names no share (a guessed
    // token included), notAuthenticated (9) when signed out.
    std::optional<ShareMetadata>
    fetchShareMetadata(const std::string& url,
                       const CancellationToken& cancellation = CancellationToken::none(),
                       const OperationConfiguration& configuration = {});
    // Accepting adds the share's zone to the shared database under its owner's
    // name; per share with an overall partialFailure (2), see ShareService.
    AcceptSharesResult acceptShares(const std::vector<ShareMetadata>& metadatas,
                                    const CancellationToken& cancellation = CancellationToken::none(),
                                    const OperationConfiguration& configuration = {});
    // Asks the owners of invite-only shares to let the user in; per URL.
    ShareAccessRequestResult
    requestShareAccess(const std::vector<std::string>& urls,
                       const CancellationToken& cancellation = CancellationToken::none(),
                       const OperationConfiguration& configuration = {});
    // Users by record name, e-mail address or phone number, as participants
    // to add to a share; per look-up, unknownItem (11) when nobody matches.
    ShareParticipantsResult
    fetchShareParticipants(const std::vector<UserLookupInfo>& lookups,
                           const CancellationToken& cancellation = CancellationToken::none(),
                           const OperationConfiguration& configuration = {});

    // Removes and returns the pushes queued for this device in this
    // container, oldest first; their layout is CloudNotification's. Thrown:
    // notAuthenticated (9) when signed out, permissionFailure (10) when the
    // device is not the user's. Over the network it waits a while for the
    // first push; a cancelled token ends the wait with what has come.
    std::vector<json::Json>
    takePushNotifications(const CancellationToken& cancellation = CancellationToken::none());

private:
    std::shared_ptr<CloudConnection> connection_;
    Caller caller_;
    Database privateDatabase_;
    Database sharedDatabase_;
};

} // namespace platform::cloudkit
