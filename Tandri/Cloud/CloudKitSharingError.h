#pragma once

#include "Platform/CloudKit/RecordID.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace tandri {

// The cases in their declared order; the order is the code the diagnostic text shows.
enum class CloudKitSharingErrorCode {
    missingShareRecord,
    invalidShareRecord,
    missingSavedShare,
    operationTimedOut,
    notInvitedToShare,
    requesterLookupFailed,
};

// A failure of the app's own cloud and sharing operations. The description is
// English in both app languages.
class CloudKitSharingError : public std::runtime_error {
public:
    static CloudKitSharingError missingShareRecord(platform::cloudkit::RecordID recordID);
    static CloudKitSharingError invalidShareRecord(platform::cloudkit::RecordID recordID);
    static CloudKitSharingError missingSavedShare(platform::cloudkit::RecordID recordID);
    static CloudKitSharingError operationTimedOut(std::string label);
    static CloudKitSharingError notInvitedToShare();
    static CloudKitSharingError requesterLookupFailed();

    CloudKitSharingErrorCode code() const { return code_; }
    // The record of the three record cases.
    const std::optional<platform::cloudkit::RecordID>& recordID() const { return recordID_; }
    // What timed out, for operationTimedOut.
    const std::optional<std::string>& label() const { return label_; }
    std::string localizedDescription() const { return what(); }

private:
    CloudKitSharingError(CloudKitSharingErrorCode code, std::string description,
                         std::optional<platform::cloudkit::RecordID> recordID,
                         std::optional<std::string> label);

    CloudKitSharingErrorCode code_;
    std::optional<platform::cloudkit::RecordID> recordID_;
    std::optional<std::string> label_;
};

} // namespace tandri
