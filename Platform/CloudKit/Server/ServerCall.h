#pragma once

#include "Platform/CloudKit/CloudConfiguration.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/Server/CloudStore.h"
#include "Platform/Foundation/Date.h"

#include <string>

namespace platform::cloudkit {

// One authenticated call inside its store transaction: who asks, through
// which database, and when.
struct ServerCall {
    CloudStoreTransaction& store;
    const CloudConfiguration& configuration;
    Date now;
    std::string container;
    std::string user;
    std::string deviceID;
    DatabaseScope scope = DatabaseScope::privateDatabase;
};

} // namespace platform::cloudkit
