#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace platform::cloudkit {

// CloudKit's error codes by number; the app classifies errors by these values.
enum class CloudErrorCode : int {
    internalError = 1,
    partialFailure = 2,
    networkUnavailable = 3,
    networkFailure = 4,
    badContainer = 5,
    serviceUnavailable = 6,
    requestRateLimited = 7,
    missingEntitlement = 8,
    notAuthenticated = 9,
    permissionFailure = 10,
    unknownItem = 11,
    invalidArguments = 12,
    resultsTruncated = 13,
    serverRecordChanged = 14,
    serverRejectedRequest = 15,
    assetFileNotFound = 16,
    assetFileModified = 17,
    incompatibleVersion = 18,
    constraintViolation = 19,
    operationCancelled = 20,
    changeTokenExpired = 21,
    batchRequestFailed = 22,
    zoneBusy = 23,
    badDatabase = 24,
    quotaExceeded = 25,
    zoneNotFound = 26,
    limitExceeded = 27,
    userDeletedZone = 28,
    tooManyParticipants = 29,
    alreadyShared = 30,
    referenceViolation = 31,
    managedAccountRestricted = 32,
    participantMayNeedVerification = 33,
    serverResponseLost = 34,
    assetNotAvailable = 35,
    accountTemporarilyUnavailable = 36,
};

inline int rawValue(CloudErrorCode code) {
    return static_cast<int>(code);
}
std::span<const CloudErrorCode> allCloudErrorCodes();
std::optional<CloudErrorCode> cloudErrorCodeFromRawValue(int rawValue);
// The code's case name ("partialFailure"), the textual form of a CloudKit code.
std::string_view name(CloudErrorCode code);
// The localized description an error of this code carries unless told otherwise.
std::string_view defaultDescription(CloudErrorCode code);

} // namespace platform::cloudkit
