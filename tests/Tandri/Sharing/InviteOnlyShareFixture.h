#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Settings/SettingsStore.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri::cloudtest {

// Alice, whose own zone gets a share, and other users of the same cloud, each
// with a device and a service of their own, who may ask to join it.
class InviteOnlyShareFixture : public CloudServiceFixture {
protected:
    struct OtherUser {
        std::shared_ptr<cloudkit::Container> container;
        std::unique_ptr<CloudKitCoupleSpaceService> service;

        // The owners of the zones the user joined, in the shared database's order.
        std::vector<std::string> sharedZoneOwners() const {
            std::vector<std::string> owners;
            for (const auto& zone : service->fetchSharedCoupleSpaceZoneIDs())
                owners.push_back(zone.ownerName);
            return owners;
        }
    };

    // Saves the root and a share that takes access requests; returns the share's URL.
    std::string shareOwnZone(
        cloudkit::ShareParticipantPermission publicPermission = cloudkit::ShareParticipantPermission::none) {
        auto root = service->ensureShareRoot("_alice");
        auto share = cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(publicPermission);
        share.share().setAllowsAccessRequests(true);
        shareRecordName = share.recordID().recordName;
        saveDirectly({root, share});
        log->clear();
        return *service->fetchRecord(ownRecordID(shareRecordName)).share().url();
    }
    cloudkit::Record storedShare() { return service->fetchRecord(ownRecordID(shareRecordName)); }

    OtherUser otherUser(const cloudkit::UserAccount& account) {
        cloud.putUser(account);
        auto device = std::make_shared<cloudkit::Container>(
            cloud.container("iCloud.app.tandri.Tandri",
                            cloudkit::DeviceSession{account.userRecordName, account.userRecordName}));
        auto other = std::make_unique<CloudKitCoupleSpaceService>(
            device, caches.path() / account.userRecordName, clock, timer,
            std::make_shared<CloudKitZoneReadiness>());
        return {device, std::move(other)};
    }
    // Asks to join through the cloud, as another app would.
    void askToJoin(const OtherUser& user, const std::string& url) {
        const auto result = user.container->requestShareAccess({url});
        ASSERT_FALSE(result.overallError) << result.overallError->description();
    }

    // The user's settings over the defaults as they stand, as at a launch.
    SettingsStore& openSettings() {
        settings = std::make_unique<SettingsStore>(
            defaults, platform::DeviceEnvironment{clock, "en_US", {"en-US"}, platform::TimeZone::gmt()});
        return *settings;
    }
    std::vector<std::string> syncLogLines() const { return log->messages("Sync"); }

    std::string shareRecordName;
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>();
    std::unique_ptr<SettingsStore> settings;
};

} // namespace tandri::cloudtest
