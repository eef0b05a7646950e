#pragma once

#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <string>
#include <vector>

namespace platform::cloudkit {

// Subscriptions of the signed-in user in one database. A modification is all
// or nothing and answers one error for the whole call: invalidArguments (12)
// for a subscription without identifier or record type, a query subscription
// outside the private database or on another user's zone, or an identifier
// given twice; unknownItem (11) for deleting an identifier the database lacks.
class SubscriptionWriter {
public:
    explicit SubscriptionWriter(const ServerCall& call) : call_(call) {}

    void modify(const std::vector<CloudSubscription>& saving, const std::vector<std::string>& deleting);
    std::vector<CloudSubscription> all();

private:
    const ServerCall& call_;
};

} // namespace platform::cloudkit
