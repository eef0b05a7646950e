#pragma once

namespace tandri {

// The one private record through which a user's own devices relay their
// settings; never shared with the partner.
namespace OwnSettingsRecord {
inline constexpr const char* zoneName = "OwnDevices";
inline constexpr const char* recordName = "own-settings";
inline constexpr const char* recordType = "OwnSettings";
inline constexpr const char* payloadKey = "payload";     // bytes: the settings as JSON
inline constexpr const char* updatedAtKey = "updatedAt"; // date of the last save, never read
} // namespace OwnSettingsRecord

} // namespace tandri
