#pragma once

#include "Platform/CloudKit/CloudError.h"

#include <exception>
#include <vector>

namespace tandri {

// The only tests on cloud errors that the storage and sharing operations
// branch on. Each takes any error; one that is not a cloud error makes them false.

// operationCancelled (20), or a partial failure whose items all are (it
// needs at least one). A cancelled token answers 20, so no other type counts.
bool isCancellationError(const std::exception& error);
// zoneNotFound (26) or userDeletedZone (28), or a partial failure with such an item, at any depth.
bool isZoneMissingError(const std::exception& error);
// zoneNotFound (26) or userDeletedZone (28), or a partial failure with at
// least one item whose items all are: stricter than isZoneMissingError, so
// a partial failure that mixes in another error is not taken for an empty zone.
bool isZoneGoneError(const std::exception& error);
// unknownItem (11) itself, not inside a partial failure: modifyRecords
// surfaces a record's own failure, and a zone call reports it whole.
bool isUnknownItemError(const std::exception& error);
// changeTokenExpired (21), also inside a partial failure.
bool isChangeTokenExpiredError(const std::exception& error);
// quotaExceeded (25), also inside a partial failure.
bool isQuotaExceededError(const std::exception& error);

// The one error that stands for a partial failure: the items sorted by the
// description of their keys, each replaced by its own primary error, then
// the first that is not batchRequestFailed (22). Any other error stands for
// itself. The result refers into the argument.
const std::exception& primaryCloudKitError(const std::exception& error);
// The first error that is not batchRequestFailed (22), else the first; none for no errors.
const platform::cloudkit::CloudError*
firstNonBatchFailureError(const std::vector<const platform::cloudkit::CloudError*>& errors);

// serverRejectedRequest (15) naming the region or an unsupported share type.
bool isLinkShareRefusedForRegion(const std::exception& error);
// serverRecordChanged (14), serverRejectedRequest (15) or alreadyShared (30).
bool isShareCreatedElsewhere(const std::exception& error);

} // namespace tandri
