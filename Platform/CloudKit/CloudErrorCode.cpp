/*
 * Maps cloud error codes to their case names, default texts and raw numbers, all from one constant
 * table. Lookups by code go through entryFor, lookups by number scan the same rows, and the list
 * of all codes is derived from the table at compile time. A new code therefore needs its
 * enumerator in the header and one row here, and nothing else in these functions. The views and
 * the span handed out refer to static data, so callers may keep them for the life of the program.
 */
#include "Platform/CloudKit/CloudErrorCode.h"

#include <algorithm>
#include <array>

namespace platform::cloudkit {

namespace {
// The views point at string literals, so a row owns nothing and can be built at compile time.
struct CodeEntry {
    CloudErrorCode code;
    std::string_view name;
    std::string_view description;
};

// The size must match the number of rows. One row too many does not compile, but a size raised
// without its row leaves a zeroed last entry, which would then appear among all codes with the raw
// value 0. Rows follow the numeric order of the enum; that order decides the order of
// allCloudErrorCodes(), while the lookups compare codes and do not depend on it.
constexpr std::array<CodeEntry, 36> codeTable{{
    {CloudErrorCode::internalError, "internalError", "An internal error occurred."},
    {CloudErrorCode::partialFailure, "partialFailure", "Some items failed."},
    {CloudErrorCode::networkUnavailable, "networkUnavailable", "The network is unavailable."},
    {CloudErrorCode::networkFailure, "networkFailure", "The network failed."},
    {CloudErrorCode::badContainer, "badContainer", "The container is not valid."},
    {CloudErrorCode::serviceUnavailable, "serviceUnavailable", "The service is unavailable."},
    {CloudErrorCode::requestRateLimited, "requestRateLimited", "Requests are being rate limited."},
    {CloudErrorCode::missingEntitlement, "missingEntitlement", "The app is missing an entitlement."},
    {CloudErrorCode::notAuthenticated, "notAuthenticated", "No iCloud account is signed in."},
    {CloudErrorCode::permissionFailure, "permissionFailure", "Permission denied."},
    {CloudErrorCode::unknownItem, "unknownItem", "The item does not exist."},
    {CloudErrorCode::invalidArguments, "invalidArguments", "The request was not valid."},
    {CloudErrorCode::resultsTruncated, "resultsTruncated", "The results were truncated."},
    {CloudErrorCode::serverRecordChanged, "serverRecordChanged", "The record was changed on the server."},
    {CloudErrorCode::serverRejectedRequest, "serverRejectedRequest", "The server rejected the request."},
    {CloudErrorCode::assetFileNotFound, "assetFileNotFound", "The asset file was not found."},
    {CloudErrorCode::assetFileModified, "assetFileModified", "The asset file was modified."},
    {CloudErrorCode::incompatibleVersion, "incompatibleVersion", "The app version is not compatible."},
    {CloudErrorCode::constraintViolation, "constraintViolation", "A unique field constraint was violated."},
    {CloudErrorCode::operationCancelled, "operationCancelled", "The operation was cancelled."},
    {CloudErrorCode::changeTokenExpired, "changeTokenExpired", "The change token has expired."},
    {CloudErrorCode::batchRequestFailed, "batchRequestFailed", "Another item of the atomic request failed."},
    {CloudErrorCode::zoneBusy, "zoneBusy", "The zone is busy. Try again later."},
    {CloudErrorCode::badDatabase, "badDatabase", "The operation is not valid for this database."},
    {CloudErrorCode::quotaExceeded, "quotaExceeded", "The iCloud storage is full."},
    {CloudErrorCode::zoneNotFound, "zoneNotFound", "The zone does not exist."},
    {CloudErrorCode::limitExceeded, "limitExceeded", "The request was too large."},
    {CloudErrorCode::userDeletedZone, "userDeletedZone", "The user deleted this zone."},
    {CloudErrorCode::tooManyParticipants, "tooManyParticipants", "The share has too many participants."},
    {CloudErrorCode::alreadyShared, "alreadyShared", "The record is already shared."},
    {CloudErrorCode::referenceViolation, "referenceViolation", "A referenced record does not exist."},
    {CloudErrorCode::managedAccountRestricted, "managedAccountRestricted", "The account is restricted."},
    {CloudErrorCode::participantMayNeedVerification, "participantMayNeedVerification",
     "The share is not open to this account."},
    {CloudErrorCode::serverResponseLost, "serverResponseLost", "The server response was lost."},
    {CloudErrorCode::assetNotAvailable, "assetNotAvailable", "The asset is not available."},
    {CloudErrorCode::accountTemporarilyUnavailable, "accountTemporarilyUnavailable",
     "The iCloud account is temporarily unavailable."},
}};

// Copies just the code column, sized by the table so that the two cannot drift apart.
constexpr std::array<CloudErrorCode, codeTable.size()> makeAllCodes() {
    std::array<CloudErrorCode, codeTable.size()> codes{};
    for (std::size_t i = 0; i < codeTable.size(); ++i)
        codes[i] = codeTable[i].code;
    return codes;
}
// Has static storage, which the span returned by allCloudErrorCodes() relies on.
constexpr auto allCodes = makeAllCodes();

// Precondition: the code has a row. The search result is dereferenced without a check against
// end(), which holds for each enumerator of the enum but not for a number cast to the enum type;
// convert numbers with cloudErrorCodeFromRawValue instead.
const CodeEntry& entryFor(CloudErrorCode code) {
    return *std::find_if(codeTable.begin(), codeTable.end(),
                         [&](const CodeEntry& entry) { return entry.code == code; });
}
} // namespace

std::span<const CloudErrorCode> allCloudErrorCodes() {
    return allCodes;
}

// Searches the table rather than casting, so only numbers that have a row become codes: 11 gives
// unknownItem, while 0 and 37 give none.
std::optional<CloudErrorCode> cloudErrorCodeFromRawValue(int value) {
    for (const auto& entry : codeTable)
        if (rawValue(entry.code) == value)
            return entry.code;
    return std::nullopt;
}

// Same precondition as entryFor: the code must be one of the table's.
std::string_view name(CloudErrorCode code) {
    return entryFor(code).name;
}
// The CloudError constructor falls back on this text when it is given an empty one.
std::string_view defaultDescription(CloudErrorCode code) {
    return entryFor(code).description;
}

} // namespace platform::cloudkit
