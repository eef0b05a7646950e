#pragma once

#include "Platform/CloudKit/Network/WireCall.h"
#include "Platform/CloudKit/Server/CloudServer.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Data.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::cloudkit {

// Who a request comes from, as the server's credentials say: the device a
// token belongs to, and its user.
struct AuthenticatedDevice {
    std::string userRecordName;
    std::string deviceID;
    std::optional<std::string> credential; // the token's hash, checked again by each call
};

// The server's half of the wire: reads a request, makes the call as the
// authenticated device, and writes the answer or the call's CloudError.
// Thrown: ArchiveDecodingError for bytes that are not a request; any other
// failure of the cloud (its storage gone, say) passes through.
class CloudWireService {
public:
    explicit CloudWireService(std::shared_ptr<CloudServer> cloud) : cloud_(std::move(cloud)) {}

    // The call a request makes, read from its first bytes.
    static WireCall callOf(std::span<const std::uint8_t> request);
    // Waits for more pushes; false to answer with none.
    using PushWait = std::function<bool()>;

    // A take of pushes that finds none waits with pushWait, when given, and looks again.
    // The request's bytes are read in place.
    Data answer(std::span<const std::uint8_t> request, const AuthenticatedDevice& device,
                const CancellationToken& cancellation, const PushWait& pushWait = {});

private:
    std::shared_ptr<CloudServer> cloud_;
};

} // namespace platform::cloudkit
