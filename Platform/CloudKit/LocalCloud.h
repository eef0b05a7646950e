#pragma once

#include "Platform/CloudKit/CloudConfiguration.h"
#include "Platform/CloudKit/CloudConnection.h"
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Clock.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform::cloudkit {

class CloudServer;

// The local cloud as the app and its tests make one: in memory, or over a
// file that the app processes of one machine share. The server stays behind
// this handle; a device reaches it only through a Container's session.
class LocalCloud {
public:
    static LocalCloud inMemory(CloudConfiguration configuration = {},
                               std::shared_ptr<Clock> clock = Clock::system());
    // Throws CloudFileError for a file that is not a healthy cloud file.
    static LocalCloud overFile(const std::filesystem::path& path, CloudConfiguration configuration = {},
                               std::shared_ptr<Clock> clock = Clock::system());

    // Adds the user, or replaces what the cloud knows of them (status included).
    void putUser(const UserAccount& account);
    FaultInjector& faults();
    // Opens the device's session in the container, registering the device.
    Container container(std::string containerIdentifier, DeviceSession session) const;
    // How devices of this process reach this cloud.
    std::shared_ptr<CloudConnection> connection() const;

private:
    explicit LocalCloud(std::shared_ptr<CloudServer> server) : server_(std::move(server)) {}

    std::shared_ptr<CloudServer> server_;
};

} // namespace platform::cloudkit
