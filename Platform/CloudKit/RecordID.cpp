/*
 * Renders zone and record identities as one-line text, a record's text embedding its zone's; names
 * go in unescaped.
 */
#include "Platform/CloudKit/RecordID.h"

namespace platform::cloudkit {

std::string description(const ZoneID& zoneID) {
    return "<ZoneID: zoneName=" + zoneID.zoneName + ", ownerName=" + zoneID.ownerName + ">";
}

std::string description(const RecordID& recordID) {
    return "<RecordID: recordName=" + recordID.recordName + ", zoneID=" + description(recordID.zoneID) + ">";
}

} // namespace platform::cloudkit
