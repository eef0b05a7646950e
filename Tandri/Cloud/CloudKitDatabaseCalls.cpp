/*
 * Wraps two database calls so that callers get a plain value or an exception.
 */
#include "Tandri/Cloud/CloudKitDatabaseCalls.h"

namespace tandri {

namespace cloudkit = platform::cloudkit;

cloudkit::Record recordFor(cloudkit::Database& database, const cloudkit::RecordID& recordID,
                           const platform::CancellationToken& cancellation) {
    const auto result = database.fetchRecords({recordID}, std::nullopt, cancellation);
    const auto* item = result.records.find(recordID);
    // No entry under the requested ID means the database gave neither a record nor an error for
    // it.
    if (!item)
        throw cloudkit::CloudError(cloudkit::CloudErrorCode::internalError);
    // A failure of the single record arrives as a value inside a successful answer, so it has to
    // be turned into an exception here.
    if (const auto* error = std::get_if<cloudkit::CloudError>(item))
        throw *error;
    return std::get<cloudkit::Record>(*item);
}

std::vector<cloudkit::RecordZone> allRecordZones(cloudkit::Database& database,
                                                 const platform::CancellationToken& cancellation) {
    auto zones = database.fetchAllRecordZones(cancellation);
    if (!zones)
        throw cloudkit::CloudError(cloudkit::CloudErrorCode::internalError);
    return std::move(*zones);
}

} // namespace tandri
