#include "Tandri/Sync/SyncLogger.h"

namespace tandri {

const platform::Logger& syncLogger() {
    static const platform::Logger logger("app.tandri.Tandri", "Sync");
    return logger;
}

void logSyncMessage(const std::string& message) {
    syncLogger().info(message);
}

} // namespace tandri
