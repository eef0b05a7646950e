#include "Tandri/Sync/SyncLogger.h"

namespace tandri {

const platform::Logger& syncLogger() {
    static const platform::Logger logger("app.tandri.Tandri", "Sync");
    return logger;
}

// Error texts and names in these lines come from the cloud and the partner:
// escaped, none can end the line or forge the next one.
void logSyncMessage(const std::string& message) {
    syncLogger().info(platform::escapedForLog(message));
}

} // namespace tandri
