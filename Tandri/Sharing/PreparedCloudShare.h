#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/Record.h"

#include <memory>
#include <string>

namespace tandri {

// A share made ready for sending: the invite letter or the sharing panel takes it.
struct PreparedCloudShare {
    // New for every preparation, so two preparations of one share tell apart.
    std::string id;
    platform::cloudkit::Record rootRecord;
    platform::cloudkit::Record share;
    std::shared_ptr<platform::cloudkit::Container> container;
};

} // namespace tandri
