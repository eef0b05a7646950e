#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <string>
#include <vector>

namespace platform::cloudkit {

// One change to one zone, as the subscriptions see it.
struct ZoneChangeNotice {
    ZoneKey zone;
    // In stored form, owned by the caller; query subscriptions fire on these.
    std::vector<const Record*> createdRecords;
    // Users whose shared database gained or lost the zone in this change
    // (they may no longer be members); they hear about it too.
    std::vector<std::string> joinedOrLeftUsers;
};

// Turns changes into pushes, inside the change's transaction: the owner's
// private-database subscriptions and every member's shared-database
// subscriptions, one push per subscription and device. The device that made
// the change hears nothing of it.
class PushDispatcher {
public:
    explicit PushDispatcher(const ServerCall& call) : call_(call) {}

    void zoneChanged(const ZoneChangeNotice& notice);

private:
    void pushToDevices(const std::string& user, const std::string& payload);

    const ServerCall& call_;
};

} // namespace platform::cloudkit
