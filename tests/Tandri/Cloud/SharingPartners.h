#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/Record.h"

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tandri::cloudtest {

// Another member of the same cloud who shares their "CoupleSpace" zone, root
// "couple-space-root" included, read-write with whoever accepts it.
class SharingPartner {
public:
    SharingPartner(platform::cloudkit::LocalCloud& cloud, std::string userRecordName)
        : name(std::move(userRecordName)), device(makeDevice(cloud, name)) {
        device.privateCloudDatabase().modifyRecordZones({platform::cloudkit::RecordZone{zone()}}, {});
        platform::cloudkit::Record root("CoupleSpace", {"couple-space-root", zone()});
        auto share = platform::cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(platform::cloudkit::ShareParticipantPermission::readWrite);
        const auto shareID = share.recordID();
        const auto saved = device.privateCloudDatabase().modifyRecords(
            {root, share}, {}, platform::cloudkit::SavePolicy::allKeys, true);
        url = *std::get<platform::cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
    }

    // The reader's container accepts the share, as the reader's device would.
    void shareWith(platform::cloudkit::Container& reader) const {
        reader.acceptShares({*reader.fetchShareMetadata(url)});
    }

    // Saves records under the root of the partner's own zone, named and typed as given.
    void save(const std::vector<platform::cloudkit::Record>& records) {
        const auto result = device.privateCloudDatabase().modifyRecords(
            records, {}, platform::cloudkit::SavePolicy::allKeys, false);
        if (result.overallError)
            throw *result.overallError;
    }
    platform::cloudkit::Record record(const std::string& type, const std::string& recordName) const {
        platform::cloudkit::Record record(type, {recordName, zone()});
        record.setParent(platform::cloudkit::Reference{{"couple-space-root", zone()}});
        return record;
    }

    static platform::cloudkit::ZoneID zone() {
        return {"CoupleSpace", platform::cloudkit::currentUserDefaultName};
    }
    // The partner's zone as the reader's shared database names it.
    platform::cloudkit::ZoneID sharedZone() const { return {"CoupleSpace", name}; }

    std::string name;
    platform::cloudkit::Container device;
    std::string url;

private:
    static platform::cloudkit::Container makeDevice(platform::cloudkit::LocalCloud& cloud,
                                                    const std::string& name) {
        cloud.putUser(platform::cloudkit::UserAccount{name});
        return cloud.container("iCloud.app.tandri.Tandri", {name, name + "-phone"});
    }
};

} // namespace tandri::cloudtest
