/*
 * Pairs the cancellation token and the operation configuration that accompany a single cloud call.
 */
#pragma once

#include "Platform/CloudKit/OperationConfiguration.h"
#include "Platform/Foundation/CancellationToken.h"

namespace platform::cloudkit {

struct CallOptions {
    CancellationToken cancellation;
    OperationConfiguration configuration;
};

} // namespace platform::cloudkit
