#pragma once

#include "Platform/Foundation/Logger.h"

#include <string>

namespace tandri {

// The system logger of the cloud storage and sharing: the app's bundle
// identifier, category "CloudKitSharing".
const platform::Logger& cloudKitSharingLogger();

// One public line at info level, for progress and success.
void logCloudKitSharingInfo(const std::string& message);

} // namespace tandri
