#pragma once

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/Timer.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri::cloudtest {

namespace cloudkit = platform::cloudkit;

// The error a call fails with; none, and a test failure, when it returns.
template <class Error, class Call> std::optional<Error> thrownBy(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the call returned";
    return std::nullopt;
}

// One signed-in device of Alice against an in-memory cloud, with its own zone
// readiness, a manual clock and timer, a temporary cache folder and the cloud log captured.
class CloudServiceFixture : public ::testing::Test {
protected:
    // A configuration other than the default sets the region rule or the access-request offer.
    explicit CloudServiceFixture(cloudkit::CloudConfiguration configuration = {})
        : cloud(cloudkit::LocalCloud::inMemory(configuration, clock)) {
        cloud.putUser(cloudkit::UserAccount{"_alice"});
        makeService();
    }

    // A new service over the same cloud and cache folder, as after a restart of the app.
    void makeService(CloudKitCallLimits limits = {}) {
        service.reset();
        service = std::make_unique<CloudKitCoupleSpaceService>(
            container, caches.path() / "ZoneChanges", clock, timer, std::make_shared<CloudKitZoneReadiness>(),
            limits);
    }

    cloudkit::Database& privateDatabase() { return container->privateCloudDatabase(); }
    cloudkit::FaultInjector& faults() { return cloud.faults(); }

    cloudkit::RecordID ownRecordID(const std::string& name) const { return {name, service->zoneID()}; }
    cloudkit::Record ownRecord(const std::string& type, const std::string& name) const {
        return cloudkit::Record(type, ownRecordID(name));
    }
    // Saved straight through the database, as another device would.
    void saveDirectly(std::vector<cloudkit::Record> records) {
        const auto result =
            privateDatabase().modifyRecords(std::move(records), {}, cloudkit::SavePolicy::allKeys, false);
        ASSERT_FALSE(result.overallError) << result.overallError->description();
    }
    void deleteDirectly(const std::vector<cloudkit::RecordID>& recordIDs) {
        const auto result =
            privateDatabase().modifyRecords({}, recordIDs, cloudkit::SavePolicy::allKeys, false);
        ASSERT_FALSE(result.overallError) << result.overallError->description();
    }

    std::vector<std::string> logLines() const { return log->messages("CloudKitSharing"); }
    std::vector<std::string> logLinesStartingWith(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const auto& line : logLines())
            if (line.starts_with(prefix))
                lines.push_back(line);
        return lines;
    }

    std::shared_ptr<platform::ManualClock> clock =
        std::make_shared<platform::ManualClock>(platform::Date{780000000});
    cloudkit::LocalCloud cloud = cloudkit::LocalCloud::inMemory({}, clock);
    std::shared_ptr<cloudkit::Container> container = std::make_shared<cloudkit::Container>(
        cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{"_alice", "alice-phone"}));
    platform::ManualTimer timer;
    TemporaryDirectory caches;
    std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment logAttachment{log};
    std::unique_ptr<CloudKitCoupleSpaceService> service;
};

} // namespace tandri::cloudtest
