/*
 * Holds the app's shared services and builds the cloud service on demand, through a factory that
 * keeps its ingredients until it is called.
 */
#include "Tandri/App/AppServices.h"

#include "Platform/Foundation/ProcessInfo.h"

namespace tandri {

// Members are built in declaration order, so commentService_ copies the clock before clock_ moves
// it away. Declaring clock_ first would hand the comment service a null pointer.
AppServices::AppServices(std::shared_ptr<CalendarAccessService> calendarAccess,
                         CloudServiceFactory makeCloudService, std::shared_ptr<const platform::Clock> clock)
    : calendarAccess_(std::move(calendarAccess)), commentService_(clock),
      makeCloudService_(std::move(makeCloudService)), clock_(std::move(clock)) {}

std::shared_ptr<CloudKitCoupleSpaceService> AppServices::cloudKitService() {
    // Nothing is stored if the factory throws, so the next call tries again.
    if (!cloudKitStorage_)
        cloudKitStorage_ = makeCloudService_();
    return cloudKitStorage_;
}

AppServices::CloudServiceFactory
defaultCloudServiceFactory(std::shared_ptr<platform::cloudkit::CloudConnection> cloud,
                           platform::cloudkit::DeviceSession session,
                           std::filesystem::path zoneChangesDirectory, std::shared_ptr<platform::Clock> clock,
                           platform::Timer& timer, std::shared_ptr<CloudKitZoneReadiness> readiness) {
    // The timer is captured by reference and the rest is owned. Each call copies from the
    // captures, so the factory can be called more than once.
    return [cloud = std::move(cloud), session = std::move(session),
            zoneChangesDirectory = std::move(zoneChangesDirectory), clock = std::move(clock), &timer,
            readiness = std::move(readiness)] {
        auto container = std::make_shared<platform::cloudkit::Container>(
            cloud,
            platform::cloudkit::Container::defaultIdentifier(
                platform::ProcessInfo::current().bundleIdentifier),
            session);
        return std::make_shared<CloudKitCoupleSpaceService>(std::move(container), zoneChangesDirectory, clock,
                                                            timer, readiness);
    };
}

} // namespace tandri
