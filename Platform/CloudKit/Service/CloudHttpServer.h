#pragma once

#include "Platform/CloudKit/Network/CloudWireService.h"
#include "Platform/CloudKit/Server/CloudServer.h"
#include "Platform/CloudKit/Server/PushSignal.h"
#include "Platform/CloudKit/Service/CloudAccounts.h"
#include "Platform/CloudKit/Service/KnownDevices.h"
#include "Platform/CloudKit/Service/PushWaits.h"
#include "Platform/CloudKit/Service/RequestRateLimiter.h"
#include "Platform/CloudKit/Service/TlsIdentity.h"
#include "Platform/Foundation/Logger.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::cloudkit {

struct CloudHttpLimits {
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    std::size_t maxHeaderBytes = 8 * 1024;
    std::size_t maxHeaderLines = 32;
    // Connections other than push waits; beyond it a new one is closed at once.
    std::size_t maxConnections = 1536;
    // Waits for pushes, one per device token, apart from the connections above.
    // A wait also looks again at each recheck, for a store whose signal
    // reaches only its own process (several processes on one SQLite file).
    std::size_t maxPushWaits = 512;
    // From the start of a request (or of the wait for one) to its whole body.
    std::chrono::milliseconds requestTimeout{20000};
    // Silence on a connection between requests, and any one read or write.
    std::chrono::milliseconds ioTimeout{15000};
    std::chrono::milliseconds pushWait{25000};
    std::chrono::milliseconds pushRecheck{2000};
    double requestsPerSecond = 50;
    double requestBurst = 400;
};

// Serves the cloud's calls over HTTPS. POST /v1/enrol takes a link's code
// and answers a device token; POST /v1/call takes a call's wire bytes with
// "Authorization: Bearer TOKEN" and makes it as the token's device. Each
// connection has a thread of its own and a deadline; slow or idle senders
// are cut off, and a connection over the caps is closed unanswered. Logs
// name devices, never tokens or codes.
class CloudHttpServer {
public:
    // The signal wakes push waits when a write queued pushes for their device.
    CloudHttpServer(std::shared_ptr<CloudServer> cloud, PushSignal& pushSignal,
                    std::shared_ptr<CloudAccounts> accounts, TlsIdentity identity,
                    CloudHttpLimits limits = {});
    ~CloudHttpServer();
    CloudHttpServer(const CloudHttpServer&) = delete;
    CloudHttpServer& operator=(const CloudHttpServer&) = delete;

    // Port 0 takes a free port. False when the address cannot be bound.
    bool bind(const std::string& host, int port);
    int port() const { return port_; }
    // Serves on a thread of its own until stop.
    void start();
    void stop();
    std::size_t openPushWaits() const { return pushWaits_.waiting(); }

    struct Connection;

private:
    class Listener;

    void adopt(int socket);
    void serve(Connection& connection);
    void watch();

    std::shared_ptr<CloudServer> cloud_;
    PushSignal& pushSignal_;
    std::shared_ptr<CloudAccounts> accounts_;
    KnownDevices knownDevices_;
    CloudWireService service_;
    TlsIdentity identity_;
    CloudHttpLimits limits_;
    Logger logger_;
    RequestRateLimiter rateLimiter_;
    PushWaits pushWaits_;
    std::unique_ptr<Listener> listener_;
    void* tlsContext_ = nullptr; // SSL_CTX
    int port_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::list<Connection> connections_;
    std::thread accepting_;
    std::thread watching_;
    CancellationToken stopped_;
};

} // namespace platform::cloudkit
