/*
 * Lists a database's zones and turns an absent result into a thrown CloudError, while an empty
 * list is returned as it is.
 */
#include "Tandri/Sharing/RecordZoneListing.h"

#include "Platform/CloudKit/CloudError.h"

namespace tandri {

std::vector<platform::cloudkit::RecordZone> fetchAllRecordZones(platform::cloudkit::Database& database) {
    auto zones = database.fetchAllRecordZones();
    if (!zones)
        throw platform::cloudkit::CloudError(platform::cloudkit::CloudErrorCode::internalError);
    return std::move(*zones);
}

} // namespace tandri
