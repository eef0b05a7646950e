/*
 * Builds the app's sharing errors, one factory for each case. The factories fix the code and the
 * English text and go through the private constructor, so a code cannot be paired with a foreign
 * message. Record cases also carry the record ID, and the timeout carries its label.
 */
#include "Tandri/Cloud/CloudKitSharingError.h"

namespace tandri {

using platform::cloudkit::RecordID;

// The description becomes the what() text, which localizedDescription returns.
CloudKitSharingError::CloudKitSharingError(CloudKitSharingErrorCode code, std::string description,
                                           std::optional<RecordID> recordID, std::optional<std::string> label)
    : std::runtime_error(std::move(description)), code_(code), recordID_(std::move(recordID)),
      label_(std::move(label)) {}

CloudKitSharingError CloudKitSharingError::missingShareRecord(RecordID recordID) {
    // Built before the return statement, because the record ID is moved into the error there and
    // its name could no longer be read.
    std::string text = "CloudKit share record " + recordID.recordName + " could not be found.";
    return {CloudKitSharingErrorCode::missingShareRecord, std::move(text), std::move(recordID), std::nullopt};
}

CloudKitSharingError CloudKitSharingError::invalidShareRecord(RecordID recordID) {
    std::string text = "CloudKit record " + recordID.recordName + " is not a CKShare.";
    return {CloudKitSharingErrorCode::invalidShareRecord, std::move(text), std::move(recordID), std::nullopt};
}

CloudKitSharingError CloudKitSharingError::missingSavedShare(RecordID recordID) {
    std::string text = "CloudKit did not return saved share " + recordID.recordName + ".";
    return {CloudKitSharingErrorCode::missingSavedShare, std::move(text), std::move(recordID), std::nullopt};
}

CloudKitSharingError CloudKitSharingError::operationTimedOut(std::string label) {
    // The label is put into the text and also kept on the error: "share save" gives "CloudKit
    // share save timed out." and so on.
    std::string text = "CloudKit " + label + " timed out. Try again after iCloud finishes syncing.";
    return {CloudKitSharingErrorCode::operationTimedOut, std::move(text), std::nullopt, std::move(label)};
}

// Carries neither record nor label, so both accessors return an empty optional.
CloudKitSharingError CloudKitSharingError::notInvitedToShare() {
    return {CloudKitSharingErrorCode::notInvitedToShare,
            "This iCloud account has not been let into the share yet.", std::nullopt, std::nullopt};
}

CloudKitSharingError CloudKitSharingError::requesterLookupFailed() {
    return {CloudKitSharingErrorCode::requesterLookupFailed,
            "iCloud could not find the account that asked to join. Try again.", std::nullopt, std::nullopt};
}

} // namespace tandri
