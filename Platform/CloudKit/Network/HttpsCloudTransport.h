#pragma once

#include "Platform/CloudKit/CallOptions.h"
#include "Platform/CloudKit/CloudConnection.h"
#include "Platform/CloudKit/Network/EnrolmentLink.h"
#include "Platform/CloudKit/Network/WireCall.h"
#include "Platform/Foundation/Data.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// A cloud server a device reaches: its origin and, unless its certificate
// comes from a public authority, the SHA-256 of its public key.
struct CloudServerEndpoint {
    std::string origin; // "https://HOST:PORT"
    std::optional<std::string> publicKeyPin;
};

// What enrolling gives a device: the token it calls with, and who it is.
struct DeviceEnrolment {
    std::string token;
    std::string userRecordName;
    std::string deviceID;
};

// Carries calls to a cloud server over HTTPS. TLS is always verified: by
// the pin when the endpoint has one, else by the system's authorities and
// the host name. Faults become the platform's errors, so the app's retry
// rules apply: networkUnavailable (3) when the server cannot be reached,
// networkFailure (4) for a broken or timed-out exchange or a certificate
// that fails verification (the description says which), serviceUnavailable
// (6) and requestRateLimited (7) with the server's retry-after in seconds
// under "CKRetryAfter", notAuthenticated (9) for a token the server no
// longer knows, operationCancelled (20) when the call's token is cancelled
// in flight. Calls may run on several threads at once.
class HttpsCloudTransport {
public:
    HttpsCloudTransport(CloudServerEndpoint endpoint, std::string token);
    ~HttpsCloudTransport();
    HttpsCloudTransport(const HttpsCloudTransport&) = delete;
    HttpsCloudTransport& operator=(const HttpsCloudTransport&) = delete;

    Data send(WireCall call, const Data& request, const CallOptions& options);

    // Enrols this device once with a link's code. Thrown: CloudError, with
    // permissionFailure (10) for a code the server refuses.
    static DeviceEnrolment enrol(const EnrolmentLink& link,
                                 const CancellationToken& cancellation = CancellationToken::none());

    // A connection whose calls all go to the endpoint with the token.
    static std::shared_ptr<CloudConnection> connection(CloudServerEndpoint endpoint, std::string token);

private:
    void* takeHandle();
    void returnHandle(void* handle);

    CloudServerEndpoint endpoint_;
    std::string token_;
    std::mutex mutex_;
    std::vector<void*> idleHandles_; // CURL easy handles, each keeping its connection
};

} // namespace platform::cloudkit
