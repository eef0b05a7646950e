#pragma once

#include "Platform/CloudKit/Record.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/OwnSettingsRecord.h"
#include "Tandri/Settings/OwnRelayedSettings.h"

namespace tandri {

// The settings an own-settings record carries. Throws
// CloudKitRecordMappingError.missingField("payload") when the payload is
// missing or not bytes, and the JSON error of a payload that does not read.
// It lives beside the settings' decoder because the settings are its only
// reader; the record's names stay with the cloud types.
inline OwnRelayedSettings ownRelayedSettingsFromRecord(const platform::cloudkit::Record& record) {
    const auto payload = record.bytes(OwnSettingsRecord::payloadKey);
    if (!payload)
        throw CloudKitRecordMappingError::missingField(OwnSettingsRecord::payloadKey);
    return OwnRelayedSettings::decoded(*payload);
}

} // namespace tandri
