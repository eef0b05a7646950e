/*
 * Reads and writes one user's own-settings record for tests that run several devices against one
 * cloud. A save first fetches the record, creates the zone and a new record if there is none,
 * fills in the payload and time, and then submits it. Cloud errors leave as exceptions, except
 * those that mean the record doesn't exist yet.
 */
#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/Foundation/Clock.h"
#include "Tandri/Cloud/OwnSettingsRecord.h"
#include "Tandri/Settings/OwnSettingsRecordService.h"

#include <functional>
#include <memory>

namespace tandri {

// The own-settings operations of the cloud service, over one device's
// container of the local cloud: the record "own-settings" in the private zone
// "OwnDevices", saved only if the server's copy is unchanged since the fetch.
// beforeSaving runs between that fetch and the save, where another device
// may get in first.
class LocalCloudOwnSettingsService final : public OwnSettingsRecordService {
public:
    LocalCloudOwnSettingsService(platform::cloudkit::Container& container,
                                 std::shared_ptr<platform::Clock> clock)
        : database_(container.privateCloudDatabase()), clock_(std::move(clock)) {}

    static platform::cloudkit::RecordID recordID() {
        return {OwnSettingsRecord::recordName,
                platform::cloudkit::ZoneID{OwnSettingsRecord::zoneName,
                                           platform::cloudkit::currentUserDefaultName}};
    }

    // A missing record, a missing zone and a zone the user deleted all mean that nothing is
    // stored, so they give nullopt; other errors are thrown.
    std::optional<platform::cloudkit::Record> fetchOwnSettingsRecord() override {
        using platform::cloudkit::CloudError;
        using platform::cloudkit::CloudErrorCode;
        const auto result = database_.fetchRecords({recordID()});
        const auto* item = result.records.find(recordID());
        // No entry for the requested ID is an error and not an absence, because saveOwnSettings
        // would answer an absence by creating a record.
        if (!item)
            throw CloudError(CloudErrorCode::internalError);
        if (const auto* record = std::get_if<platform::cloudkit::Record>(item))
            return *record;
        const auto& error = std::get<CloudError>(*item);
        const auto code = error.code();
        if (code == CloudErrorCode::unknownItem || code == CloudErrorCode::zoneNotFound ||
            code == CloudErrorCode::userDeletedZone)
            return std::nullopt;
        throw error;
    }

    void saveOwnSettings(const OwnRelayedSettings& settings) override {
        auto record = fetchOwnSettingsRecord();
        if (!record) {
            // The zone has to exist before a record can be saved into it.
            const auto zones =
                database_.modifyRecordZones({platform::cloudkit::RecordZone{recordID().zoneID}}, {});
            if (zones.overallError)
                throw *zones.overallError;
            record = platform::cloudkit::Record(OwnSettingsRecord::recordType, recordID());
        }
        record->set(OwnSettingsRecord::payloadKey, settings.encoded());
        record->set(OwnSettingsRecord::updatedAtKey, clock_->now());
        if (beforeSaving)
            beforeSaving();
        const auto result = database_.modifyRecords(
            {*record}, {}, platform::cloudkit::SavePolicy::ifServerRecordUnchanged, true);
        // A conflict arrives as this record's own result. Throwing it here skips the counter, so
        // saves doesn't count a rejected write.
        if (const auto* item = result.saveResults.find(recordID()))
            if (const auto* error = std::get_if<platform::cloudkit::CloudError>(item))
                throw *error;
        ++saves;
    }

    std::function<void()> beforeSaving;
    int saves = 0;

private:
    // Held by reference and not owned, so the database must outlive this service.
    platform::cloudkit::Database& database_;
    std::shared_ptr<platform::Clock> clock_;
};

} // namespace tandri
