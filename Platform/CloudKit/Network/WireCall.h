#pragma once

#include <cstdint>

namespace platform::cloudkit {

// The calls a device makes of the cloud, as numbered on the wire. A number
// is never reused: an old client's call is never taken for another.
enum class WireCall : std::uint8_t {
    accountStatus = 1,
    fetchUserRecordID = 2,
    modifyRecords = 3,
    fetchRecords = 4,
    performQuery = 5,
    continueQuery = 6,
    fetchZoneChanges = 7,
    modifyRecordZones = 8,
    fetchAllRecordZones = 9,
    modifySubscriptions = 10,
    fetchAllSubscriptions = 11,
    fetchShareMetadata = 12,
    acceptShares = 13,
    requestShareAccess = 14,
    fetchShareParticipants = 15,
    takePushNotifications = 16,
};

// The first byte of every request and answer.
inline constexpr std::uint8_t wireVersion = 1;

} // namespace platform::cloudkit
