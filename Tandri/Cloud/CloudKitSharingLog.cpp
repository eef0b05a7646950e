#include "Tandri/Cloud/CloudKitSharingLog.h"

#include "Platform/Foundation/ProcessInfo.h"

namespace tandri {

const platform::Logger& cloudKitSharingLogger() {
    static const platform::Logger logger(platform::ProcessInfo::current().bundleIdentifier,
                                         "CloudKitSharing");
    return logger;
}

void logCloudKitSharingInfo(const std::string& message) {
    cloudKitSharingLogger().info(message);
}

} // namespace tandri
