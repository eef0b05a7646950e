/*
 * Builds a ready-made shared zone for tests that need both partners: construction creates the
 * owner's zone, saves a root with its share and lets the partner accept it. After that the owner
 * reaches the zone through the private database and the partner through the shared one, so each
 * side needs its own form of the zone and root IDs. The static helpers give those IDs and send a
 * record through the cloud and back.
 */
#pragma once

#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/Record.h"

#include <stdexcept>
#include <string>
#include <variant>

namespace tandri::test_support {

// One in-memory cloud where the owner's "CoupleSpace" zone, with its root
// "couple-space-root", is shared read-write with a partner who accepted it:
// records go through the cloud as the two devices would write and read them.
class CoupleCloud {
public:
    static constexpr const char* owner = "_owner";
    static constexpr const char* partner = "_partner";

    CoupleCloud() {
        // The zone has to exist before the root and the share can be saved into it.
        ownerDevice.privateCloudDatabase().modifyRecordZones({platform::cloudkit::RecordZone{ownZone()}}, {});
        platform::cloudkit::Record root("CoupleSpace", ownRootID());
        platform::cloudkit::Record share = platform::cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(platform::cloudkit::ShareParticipantPermission::readWrite);
        // Kept so that the saved copy of the share can be found among the results.
        const auto shareID = share.recordID();
        const auto saved = ownerDevice.privateCloudDatabase().modifyRecords(
            {root, share}, {}, platform::cloudkit::SavePolicy::allKeys, true);
        // The link is read from the copy the cloud returned, since a share gets its URL when it is
        // saved.
        const auto& url =
            std::get<platform::cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
        partnerDevice.acceptShares({*partnerDevice.fetchShareMetadata(*url)});
    }

    // The owner's zone, from the owner's private database and from the partner's shared one.
    static platform::cloudkit::ZoneID ownZone() {
        // In the owner's own database the zone's owner is written as the current-user placeholder,
        // while the partner has to name "_owner" explicitly.
        return {"CoupleSpace", platform::cloudkit::currentUserDefaultName};
    }
    static platform::cloudkit::ZoneID partnerViewOfZone() { return {"CoupleSpace", owner}; }
    static platform::cloudkit::RecordID ownRootID() { return {"couple-space-root", ownZone()}; }
    static platform::cloudkit::RecordID partnerViewOfRootID() {
        return {"couple-space-root", partnerViewOfZone()};
    }

    // Saves the record with the changed-keys policy and fetches it back from the cloud.
    static platform::cloudkit::Record saveAndFetch(platform::cloudkit::Database& database,
                                                   platform::cloudkit::Record record) {
        // Taken before the record is moved into the save, because it is needed for the fetch
        // afterwards.
        const auto recordID = record.recordID();
        const auto saved = database.modifyRecords({std::move(record)}, {},
                                                  platform::cloudkit::SavePolicy::changedKeys, true);
        // Only an overall error is thrown here; a record that cannot be read back is reported by
        // fetch.
        if (saved.overallError)
            throw *saved.overallError;
        return fetch(database, recordID);
    }
    static platform::cloudkit::Record fetch(platform::cloudkit::Database& database,
                                            const platform::cloudkit::RecordID& recordID) {
        const auto fetched = database.fetchRecords({recordID});
        const auto* item = fetched.records.find(recordID);
        // A result can be absent or hold something other than a record; both end in the same
        // exception.
        if (!item || !std::holds_alternative<platform::cloudkit::Record>(*item))
            throw std::runtime_error("record " + recordID.recordName + " did not come back");
        return std::get<platform::cloudkit::Record>(*item);
    }

    static platform::cloudkit::LocalCloud cloudOfTwo() {
        auto cloud = platform::cloudkit::LocalCloud::inMemory();
        cloud.putUser({.userRecordName = owner});
        cloud.putUser({.userRecordName = partner});
        return cloud;
    }

    // Must stay above the two devices: members are initialised in declaration order, and both
    // containers are made from this cloud.
    platform::cloudkit::LocalCloud cloud = cloudOfTwo();
    platform::cloudkit::Container ownerDevice =
        cloud.container("iCloud.app.tandri.Tandri", {.userRecordName = owner, .deviceID = "owner-phone"});
    platform::cloudkit::Container partnerDevice =
        cloud.container("iCloud.app.tandri.Tandri", {.userRecordName = partner, .deviceID = "partner-phone"});
};

} // namespace tandri::test_support
