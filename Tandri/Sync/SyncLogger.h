#pragma once

#include "Platform/Foundation/Logger.h"

#include <string>

namespace tandri {

// The system logger of the sync: the app's bundle identifier, category "Sync".
const platform::Logger& syncLogger();

// One informational line in the sync's log.
void logSyncMessage(const std::string& message);

} // namespace tandri
