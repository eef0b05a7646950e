#pragma once

#include "Platform/CloudKit/Record.h"
#include "Tandri/Settings/OwnRelayedSettings.h"

#include <optional>

namespace tandri {

// What the relay needs of the cloud service: the private own-settings record
// of the signed-in user. The cloud service implements it. Both calls block
// and throw the cloud's errors.
class OwnSettingsRecordService {
public:
    virtual ~OwnSettingsRecordService() = default;

    // The record, or absent when its zone or the record itself does not exist.
    virtual std::optional<platform::cloudkit::Record> fetchOwnSettingsRecord() = 0;
    // Writes the settings into the record fetched afresh, refusing when another
    // device changed it in between (serverRecordChanged).
    virtual void saveOwnSettings(const OwnRelayedSettings& settings) = 0;
};

} // namespace tandri
