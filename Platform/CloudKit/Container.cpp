#include "Platform/CloudKit/Container.h"

#include "Platform/CloudKit/Server/CloudServer.h"

namespace platform::cloudkit {

Container::Container(std::shared_ptr<CloudServer> server, std::string containerIdentifier,
                     DeviceSession session)
    : server_(std::move(server)), caller_{std::move(containerIdentifier), std::move(session.userRecordName),
                                          std::move(session.deviceID)},
      privateDatabase_(server_, caller_, DatabaseScope::privateDatabase),
      sharedDatabase_(server_, caller_, DatabaseScope::sharedDatabase) {
    if (caller_.userRecordName)
        server_->registerDevice(*caller_.userRecordName, caller_.deviceID);
}

AccountStatusAnswer Container::accountStatus() const {
    return server_->accountStatus(caller_);
}

std::optional<RecordID> Container::fetchUserRecordID(const CancellationToken& cancellation,
                                                     const OperationConfiguration& configuration) {
    return server_->fetchUserRecordID(caller_, {cancellation, configuration});
}

std::optional<ShareMetadata> Container::fetchShareMetadata(const std::string& url,
                                                           const CancellationToken& cancellation,
                                                           const OperationConfiguration& configuration) {
    return server_->fetchShareMetadata(caller_, url, {cancellation, configuration});
}

AcceptSharesResult Container::acceptShares(const std::vector<ShareMetadata>& metadatas,
                                           const CancellationToken& cancellation,
                                           const OperationConfiguration& configuration) {
    return server_->acceptShares(caller_, metadatas, {cancellation, configuration});
}

ShareAccessRequestResult Container::requestShareAccess(const std::vector<std::string>& urls,
                                                       const CancellationToken& cancellation,
                                                       const OperationConfiguration& configuration) {
    return server_->requestShareAccess(caller_, urls, {cancellation, configuration});
}

ShareParticipantsResult Container::fetchShareParticipants(const std::vector<UserLookupInfo>& lookups,
                                                          const CancellationToken& cancellation,
                                                          const OperationConfiguration& configuration) {
    return server_->fetchShareParticipants(caller_, lookups, {cancellation, configuration});
}

std::vector<json::Json> Container::takePushNotifications() {
    return server_->takePushNotifications(caller_);
}

} // namespace platform::cloudkit
