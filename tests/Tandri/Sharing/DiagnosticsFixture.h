#pragma once

#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri::test_support {

namespace cloudkit = platform::cloudkit;

// Alice's device under the cloud's region rule and access-request offer (the
// device's access-request fact matches the cloud's), with faults for single
// steps of a diagnostic and other devices of the same cloud.
class DiagnosticsFixture : public cloudtest::CloudServiceFixture {
protected:
    explicit DiagnosticsFixture(cloudkit::CloudConfiguration configuration = {})
        : cloudtest::CloudServiceFixture(configuration) {
        service->setAccessRequestsAvailable(configuration.offersAccessRequests);
    }

    // A noResult fault changes nothing for a call that answers no optional,
    // so it lets that many calls through to the fault queued behind it.
    void letThrough(cloudkit::CloudOperation operation, int calls) {
        if (calls > 0)
            faults().inject({operation, cloudkit::FaultKind::noResult, calls});
    }
    void failNext(cloudkit::CloudOperation operation, const cloudkit::CloudError& error) {
        faults().inject({operation, cloudkit::FaultKind::fail, 1, error});
    }

    // Another device of the cloud, signed out or signed in as the user.
    CloudKitCoupleSpaceService& serviceFor(const std::optional<std::string>& user) {
        otherContainer = std::make_shared<cloudkit::Container>(
            cloud.container("iCloud.app.tandri.Tandri",
                            cloudkit::DeviceSession{user, user.value_or("signed-out") + "-tablet"}));
        otherService = std::make_unique<CloudKitCoupleSpaceService>(
            otherContainer, caches.path() / "OtherZoneChanges", clock, timer,
            std::make_shared<CloudKitZoneReadiness>());
        return *otherService;
    }

    std::shared_ptr<cloudkit::Container> otherContainer;
    std::unique_ptr<CloudKitCoupleSpaceService> otherService;
};

} // namespace tandri::test_support
