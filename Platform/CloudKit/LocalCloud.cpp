/*
 * Builds a cloud server over memory or a file and hands it out by shared ownership, so containers
 * and connections keep it alive after this handle is gone. Users and faults set through the handle
 * therefore affect every device using that server.
 */
#include "Platform/CloudKit/LocalCloud.h"

#include "Platform/CloudKit/Server/CloudServer.h"
#include "Platform/CloudKit/Server/SqliteCloudStore.h"

namespace platform::cloudkit {

LocalCloud LocalCloud::inMemory(CloudConfiguration configuration, std::shared_ptr<Clock> clock) {
    return LocalCloud(CloudServer::inMemory(std::move(configuration), std::move(clock)));
}

LocalCloud LocalCloud::overFile(const std::filesystem::path& path, CloudConfiguration configuration,
                                std::shared_ptr<Clock> clock) {
    return LocalCloud(std::make_shared<CloudServer>(std::make_shared<SqliteCloudStore>(path),
                                                    std::move(configuration), std::move(clock)));
}

void LocalCloud::putUser(const UserAccount& account) {
    server_->putUser(account);
}

FaultInjector& LocalCloud::faults() {
    return server_->faults();
}

// Converting to the base pointer needs CloudServer's full definition, which the header only
// forward-declares.
std::shared_ptr<CloudConnection> LocalCloud::connection() const {
    return server_;
}

// Each call constructs a new Container, whose constructor opens the session and can throw.
Container LocalCloud::container(std::string containerIdentifier, DeviceSession session) const {
    return Container(server_, std::move(containerIdentifier), std::move(session));
}

} // namespace platform::cloudkit
