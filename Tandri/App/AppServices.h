#pragma once

#include "Platform/CloudKit/CloudConnection.h"
#include "Platform/CloudKit/Container.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Timer.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/CommentService.h"
#include "Tandri/Model/InvitationService.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace tandri {

// The services the whole app shares, one instance for the life of the
// process. The cloud service is made by the first user that needs it and then
// kept, so the process has one cloud service and one zone-change cache.
// Main thread only.
class AppServices {
public:
    using CloudServiceFactory = std::function<std::shared_ptr<CloudKitCoupleSpaceService>()>;

    // The comment service's clock, and now() of the probes, is the given one.
    AppServices(std::shared_ptr<CalendarAccessService> calendarAccess, CloudServiceFactory makeCloudService,
                std::shared_ptr<const platform::Clock> clock);

    CalendarAccessService& calendarAccess() const { return *calendarAccess_; }
    const EventMirrorService& eventMirrorService() const { return eventMirrorService_; }
    const InvitationService& invitationService() const { return invitationService_; }
    const CommentService& commentService() const { return commentService_; }
    platform::Date now() const { return clock_->now(); }

    // Absent until somebody needed the cloud.
    const std::shared_ptr<CloudKitCoupleSpaceService>& cloudKitStorage() const { return cloudKitStorage_; }
    // The stored cloud service, made and stored first when there is none.
    std::shared_ptr<CloudKitCoupleSpaceService> cloudKitService();

private:
    std::shared_ptr<CalendarAccessService> calendarAccess_;
    EventMirrorService eventMirrorService_;
    InvitationService invitationService_;
    CommentService commentService_;
    CloudServiceFactory makeCloudService_;
    std::shared_ptr<const platform::Clock> clock_;
    std::shared_ptr<CloudKitCoupleSpaceService> cloudKitStorage_;
};

// Makes the cloud service on the default container of the app's bundle
// ("iCloud." and the bundle identifier), for the device's session, when called.
// The timer must outlive every service made. The process-wide zone readiness
// fits the app; a test that stands for a device of its own passes its own.
AppServices::CloudServiceFactory defaultCloudServiceFactory(
    std::shared_ptr<platform::cloudkit::CloudConnection> cloud, platform::cloudkit::DeviceSession session,
    std::filesystem::path zoneChangesDirectory, std::shared_ptr<platform::Clock> clock,
    platform::Timer& timer,
    std::shared_ptr<CloudKitZoneReadiness> readiness = CloudKitZoneReadiness::shared());

} // namespace tandri
