#pragma once

#include "Platform/CloudKit/Database.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Platform/Foundation/CancellationToken.h"

#include <vector>

namespace tandri {

// A database's single-record and zone-list calls as value-or-error: the
// record's or the call's error is thrown, and an answer without either is
// internalError (1). Neither logs.
platform::cloudkit::Record
recordFor(platform::cloudkit::Database& database, const platform::cloudkit::RecordID& recordID,
          const platform::CancellationToken& cancellation = platform::CancellationToken::none());
std::vector<platform::cloudkit::RecordZone>
allRecordZones(platform::cloudkit::Database& database,
               const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
