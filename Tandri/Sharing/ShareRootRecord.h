#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/CloudKit/ZoneID.h"

#include <string>

namespace tandri {

// The fixed root of a "CoupleSpace" zone: the share is made on it, and every
// shared record of the zone names it as parent, so sharing the root shares them.
namespace ShareRootRecord {
inline constexpr const char* recordName = "couple-space-root";
inline constexpr const char* recordType = "CoupleSpace";
inline constexpr const char* createdAtKey = "createdAt";
inline constexpr const char* ownerMemberIDKey = "ownerMemberID";

inline platform::cloudkit::RecordID recordID(const platform::cloudkit::ZoneID& zoneID) {
    return {recordName, zoneID};
}
} // namespace ShareRootRecord

// Writes the member ID unless the record already holds exactly that text; whether it wrote.
bool setOwnerMemberIDIfChanged(platform::cloudkit::Record& record, const std::string& memberID);

} // namespace tandri
