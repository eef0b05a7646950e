#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Settings/OwnRelayedSettings.h"

#include <optional>

namespace tandri {

// "own-settings" in the signed-in user's private zone "OwnDevices" (see
// OwnSettingsRecord.h); read back with ownRelayedSettingsFromRecord.
platform::cloudkit::RecordID ownSettingsRecordID();

// The fetched record, its other fields left as they are, or a new
// "OwnSettings" record without a parent, holding the settings' sorted-key
// JSON as "payload" and the saving device's time as "updatedAt". Equal
// settings give equal payload bytes. Throws what encoding throws.
platform::cloudkit::Record makeOwnSettingsRecord(const OwnRelayedSettings& settings, platform::Date updatedAt,
                                                 std::optional<platform::cloudkit::Record> existing);

} // namespace tandri
