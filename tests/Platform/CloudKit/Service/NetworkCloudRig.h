/*
 * Runs a complete cloud over HTTPS inside the test process: an in-memory store, the cloud and the
 * accounts on top of it, and an HTTP server in front. Tests enrol devices through one-time links
 * and call through the connections these get. The server can be stopped and started again while
 * store, accounts and port stay, so enrolled devices remain valid.
 */
#pragma once

#include "Platform/CloudKit/CloudTestSupport.h"
#include "Platform/CloudKit/Network/EnrolmentLink.h"
#include "Platform/CloudKit/Network/HttpsCloudTransport.h"
#include "Platform/CloudKit/Service/CloudAccounts.h"
#include "Platform/CloudKit/Service/CloudHttpServer.h"
#include "Platform/CloudKit/Service/TlsIdentity.h"
#include "Platform/Foundation/Logger.h"

namespace cloudtest {

// A cloud server on a loopback port in this process, its log captured, and
// the devices that enrolled with it by links, each calling over HTTPS.
class NetworkCloudRig : public ::testing::Test {
protected:
    explicit NetworkCloudRig(CloudHttpLimits limits = {}) : limits_(limits) {
        // The identity comes first, because the share token prefix is cut from its key pin; the
        // first eight characters tie a share link to this server.
        identity = TlsIdentity::loadOrCreate(directory.path() / "state");
        CloudConfiguration configuration;
        configuration.shareTokenPrefix = identity.publicKeyPin.substr(0, 8);
        cloud = std::make_shared<CloudServer>(store, configuration, clock);
        accounts = std::make_shared<CloudAccounts>(store, clock);
        startServer();
    }
    // Stops the server while the members it works with are still alive.
    ~NetworkCloudRig() override { http.reset(); }

    void startServer() {
        http = std::make_unique<CloudHttpServer>(cloud, cloud->pushSignal(), accounts, identity, limits_);
        // The port is 0 at first, which lets the system choose a free one. The chosen port is
        // kept, so a restart binds the same and endpoints handed out earlier still lead here.
        if (!http->bind("127.0.0.1", port))
            throw std::runtime_error("cannot bind the test server");
        port = http->port();
        http->start();
    }
    void stopServer() { http.reset(); }

    EnrolmentLink linkFor(const std::string& code) const {
        return EnrolmentLink{"127.0.0.1", port, code, identity.publicKeyPin};
    }
    CloudServerEndpoint endpoint() const { return {linkFor("").origin(), identity.publicKeyPin}; }

    struct Device {
        DeviceEnrolment enrolment;
        std::shared_ptr<CloudConnection> connection;
        // The token lives in the connection; the names in the session are only what the device
        // says of itself.
        Container container() const {
            return Container(connection, containerID,
                             DeviceSession{enrolment.userRecordName, enrolment.deviceID});
        }
    };
    Device enrolNew(const std::string& name) {
        const auto enrolment =
            HttpsCloudTransport::enrol(linkFor(accounts->addUser(name, name + "@example.org")));
        return Device{enrolment, HttpsCloudTransport::connection(endpoint(), enrolment.token)};
    }

    TemporaryDirectory directory;
    std::shared_ptr<CapturingLogSink> logs = std::make_shared<CapturingLogSink>();
    // Declared after the sink, so it is detached before the fixture lets go of the sink.
    LogSinkAttachment attachment{logs};
    // Time stands still unless a test advances it, so codes expire only on purpose.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760000000});
    std::shared_ptr<MemoryCloudStore> store = std::make_shared<MemoryCloudStore>();
    TlsIdentity identity;
    std::shared_ptr<CloudServer> cloud;
    std::shared_ptr<CloudAccounts> accounts;
    std::unique_ptr<CloudHttpServer> http;
    int port = 0;

private:
    CloudHttpLimits limits_;
};

} // namespace cloudtest
