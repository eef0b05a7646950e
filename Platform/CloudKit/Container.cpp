/*
 * Binds one device's identity to a shared cloud connection and sends every container-level call
 * through it. The constructor gathers container identifier, user record name and device ID into
 * one caller, which both databases receive and each method here passes as its first argument.
 * Nothing is cached or checked on the way, so results and CloudErrors come back just as the
 * connection gives them. Most calls pair the cancellation token with the configuration in a braced
 * argument.
 */
#include "Platform/CloudKit/Container.h"

#include "Platform/CloudKit/CloudConnection.h"

namespace platform::cloudkit {

// The databases are built from the members connection_ and caller_, not from the parameters, which
// have been moved from by then. This relies on the header declaring those two members before the
// databases, because members are initialized in declaration order.
Container::Container(std::shared_ptr<CloudConnection> connection, std::string containerIdentifier,
                     DeviceSession session)
    : connection_(std::move(connection)), caller_{std::move(containerIdentifier),
                                                  std::move(session.userRecordName),
                                                  std::move(session.deviceID)},
      privateDatabase_(connection_, caller_, DatabaseScope::privateDatabase),
      sharedDatabase_(connection_, caller_, DatabaseScope::sharedDatabase) {
    // Runs once all members exist. If it throws, construction fails and no Container is left with
    // an unopened session.
    connection_->openSession(caller_);
}

AccountStatusAnswer Container::accountStatus() const {
    return connection_->accountStatus(caller_);
}

std::optional<RecordID> Container::fetchUserRecordID(const CancellationToken& cancellation,
                                                     const OperationConfiguration& configuration) {
    return connection_->fetchUserRecordID(caller_, {cancellation, configuration});
}

std::optional<ShareMetadata> Container::fetchShareMetadata(const std::string& url,
                                                           const CancellationToken& cancellation,
                                                           const OperationConfiguration& configuration) {
    return connection_->fetchShareMetadata(caller_, url, {cancellation, configuration});
}

AcceptSharesResult Container::acceptShares(const std::vector<ShareMetadata>& metadatas,
                                           const CancellationToken& cancellation,
                                           const OperationConfiguration& configuration) {
    return connection_->acceptShares(caller_, metadatas, {cancellation, configuration});
}

ShareAccessRequestResult Container::requestShareAccess(const std::vector<std::string>& urls,
                                                       const CancellationToken& cancellation,
                                                       const OperationConfiguration& configuration) {
    return connection_->requestShareAccess(caller_, urls, {cancellation, configuration});
}

ShareParticipantsResult Container::fetchShareParticipants(const std::vector<UserLookupInfo>& lookups,
                                                          const CancellationToken& cancellation,
                                                          const OperationConfiguration& configuration) {
    return connection_->fetchShareParticipants(caller_, lookups, {cancellation, configuration});
}

// Takes no configuration, so a caller can't set time limits here; the token is its means of ending
// the wait early.
std::vector<json::Json> Container::takePushNotifications(const CancellationToken& cancellation) {
    return connection_->takePushNotifications(caller_, cancellation);
}

} // namespace platform::cloudkit
