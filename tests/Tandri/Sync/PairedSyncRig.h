#pragma once

#include "Platform/CloudKit/Record.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "tests/Tandri/Cloud/SampleMirrors.h"
#include "tests/Tandri/Cloud/SharingPartners.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <memory>
#include <string>
#include <variant>

namespace tandri::test_support {

// Alice's phone paired with Bob both ways: she accepted his share and he
// joined hers, as recorded on her phone. Bob writes his side through a
// service of his own.
struct PairedSyncRig : SyncRig {
    PairedSyncRig() {
        settings.setCurrentMemberID("_alice");
        bob.shareWith(service->container());
        aliceShareURL = shareAliceZone();
        joinAliceShare(bob.device);
        settings.setPartnerShareOwnerID("_bob");
        settings.setHasStartedPairing(true);
        settings.setOutgoingShareParticipantIDs({"_bob"});
    }

    // Alice's zone and root, shared read-write; returns the share's link.
    std::string shareAliceZone() {
        auto& database = service->container().privateCloudDatabase();
        database.modifyRecordZones({platform::cloudkit::RecordZone{service->zoneID()}}, {});
        platform::cloudkit::Record root("CoupleSpace", {"couple-space-root", service->zoneID()});
        auto share = platform::cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(platform::cloudkit::ShareParticipantPermission::readWrite);
        const auto shareID = share.recordID();
        const auto saved =
            database.modifyRecords({root, share}, {}, platform::cloudkit::SavePolicy::allKeys, true);
        return *std::get<platform::cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
    }
    void joinAliceShare(platform::cloudkit::Container& member) const {
        member.acceptShares({*member.fetchShareMetadata(aliceShareURL)});
    }

    // One of Bob's events in his zone.
    std::shared_ptr<EventMirror> bobMirror(const std::string& key) {
        auto mirror = cloudtest::mirror(key, "Climbing");
        mirror->id = "bob-" + key;
        mirror->ownerMemberID = "_bob";
        return mirror;
    }

    cloudtest::SharingPartner bob{cloud, "_bob"};
    std::string aliceShareURL;
    std::shared_ptr<CloudKitCoupleSpaceService> bobService = std::make_shared<CloudKitCoupleSpaceService>(
        std::make_shared<platform::cloudkit::Container>(
            cloud.container("iCloud.app.tandri.Tandri", {"_bob", "bob-tablet"})),
        directory.path() / "BobZoneChanges", clock, timer, std::make_shared<CloudKitZoneReadiness>());
};

} // namespace tandri::test_support
