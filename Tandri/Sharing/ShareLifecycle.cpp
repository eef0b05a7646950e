/*
 * Gets the share of the zone's root record ready for inviting someone, and reads and saves it.
 * prepareShare ensures the zone, looks up the root and either reuses the share it refers to or
 * saves a new one. A link share is tried first; where the region refuses it, an invite-only share
 * takes its place, with access requests turned on where they are offered. If another device shared
 * the root in the meantime, that share is adopted. Saves go through savedShare, which checks the
 * cloud's answer and hands back the record from it.
 */
#include "Tandri/Sharing/ShareLifecycle.h"

#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/ShareURLMasking.h"
#include "Platform/Foundation/Uuid.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/ShareParticipants.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <chrono>
#include <exception>
#include <utility>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::Record;
using cloudkit::RecordID;
using cloudkit::ShareParticipantPermission;

namespace {

std::string boolText(bool value) {
    return value ? "true" : "false";
}

std::string permissionText(ShareParticipantPermission permission) {
    switch (permission) {
    case ShareParticipantPermission::none:
        return "none";
    case ShareParticipantPermission::readOnly:
        return "readOnly";
    case ShareParticipantPermission::readWrite:
        return "readWrite";
    case ShareParticipantPermission::unknown:
        break;
    }
    return "unknown";
}

// The URL opens the zone read-write to whoever holds it, so only its masked form is logged.
std::string urlText(const Record& share) {
    const auto& url = share.share().url();
    return url ? cloudkit::ShareURL::masked(*url) : "missing";
}

std::string permissionAndURLText(const Record& share) {
    return " publicPermission=" + permissionText(share.share().publicPermission()) + " url=" + urlText(share);
}

void setShareTitle(Record& share) {
    share.set(cloudkit::shareTitleKey, cloudkit::FieldValue{std::string(shareTitle)});
}

// The share as saved. An operation's name, when given, heads the lines it logs.
Record savedShare(ModifyRecordsResult& saved, const RecordID& shareID, const char* operation) {
    const std::string name = shareID.recordName;
    const auto found = saved.saveResults.find(shareID);
    if (found == saved.saveResults.end()) {
        // Without an operation name nothing is logged, but both errors are still thrown.
        if (operation)
            logCloudKitSharingError(std::string(operation) + " missing saved share result share=" + name);
        throw CloudKitSharingError::missingSavedShare(shareID);
    }
    if (!found->second.isShare()) {
        if (operation)
            logCloudKitSharingError(std::string(operation) + " saved record is not CKShare share=" + name);
        throw CloudKitSharingError::invalidShareRecord(shareID);
    }
    if (operation)
        logCloudKitSharingInfo(std::string(operation) + " succeeded share=" +
                               found->second.recordID().recordName + permissionAndURLText(found->second));
    // Moved out of the result, so the caller must not read this share from it again.
    return std::move(found->second);
}

PreparedCloudShare prepared(CloudKitCoupleSpaceService& service, Record root, Record share) {
    return {platform::makeUuidString(), std::move(root), std::move(share), service.containerPointer()};
}

PreparedCloudShare preparedFromExistingShare(CloudKitCoupleSpaceService& service, Record root,
                                             const platform::CancellationToken& cancellation) {
    auto share = fetchShare(service, root.shareReference()->recordID, cancellation);
    // The share found may still be invite-only; this tries to turn it into a link share and hands
    // it back as it is when that is not needed.
    share = ensureShareSupportsLinkInvitation(service, std::move(share));
    return prepared(service, std::move(root), std::move(share));
}

PreparedCloudShare prepareShareSteps(CloudKitCoupleSpaceService& service, const std::string& ownerMemberID,
                                     const platform::CancellationToken& cancellation) {
    service.ensureZone(cancellation);
    auto lookedUp = service.rootRecordForSharing(ownerMemberID);
    Record root = std::move(lookedUp.record);
    const RecordID rootID = root.recordID();
    if (root.shareReference()) {
        logCloudKitSharingInfo("prepareShare found existing share root=" + rootID.recordName +
                               " share=" + root.shareReference()->recordID.recordName);
        return preparedFromExistingShare(service, std::move(root), cancellation);
    }
    // Only a root made just now needs saving by itself; one that was found is in the cloud
    // already.
    if (lookedUp.created)
        root = service.saveRootRecord(std::move(root));
    logCloudKitSharingInfo("prepareShare needs new share root=" + rootID.recordName);
    try {
        // Passes the root by copy, so it is still whole for the result and for the recovery below.
        auto share = saveNewShare(service, root, false);
        return prepared(service, std::move(root), std::move(share));
    } catch (const std::exception& error) {
        if (isLinkShareRefusedForRegion(error)) {
            logCloudKitSharingInfo("prepareShare link share refused for region; saving invite-only share");
            // Reads the root again so that the second attempt starts from the cloud's current
            // version; the local root serves if none is found. A failure of this look-up or of the
            // second save goes to the caller.
            auto fresh = service.lookUpRootRecord(rootID, cancellation);
            Record inviteRoot = fresh ? std::move(*fresh) : std::move(root);
            auto share = saveNewShare(service, inviteRoot, true);
            return prepared(service, std::move(inviteRoot), std::move(share));
        }
        if (!isShareCreatedElsewhere(error))
            throw;
        // Another device of the user won the race to share the root; its share
        // is adopted. Without it, the save's error is the one that tells.
        const auto saveError = std::current_exception();
        std::optional<Record> fresh;
        try {
            fresh = service.lookUpRootRecord(rootID, cancellation);
        } catch (const std::exception&) {
            std::rethrow_exception(saveError);
        }
        if (!fresh || !fresh->shareReference())
            std::rethrow_exception(saveError);
        logCloudKitSharingInfo("prepareShare reusing share created elsewhere share=" +
                               fresh->shareReference()->recordID.recordName);
        // The adopted share takes the same path as one found at the start, so it too is opened to
        // link holders if need be.
        return preparedFromExistingShare(service, std::move(*fresh), cancellation);
    }
}

} // namespace

PreparedCloudShare prepareShare(CloudKitCoupleSpaceService& service, const std::string& ownerMemberID,
                                const platform::CancellationToken& cancellation) {
    logCloudKitSharingInfo("prepareShare begin ownerMemberIDPresent=" + boolText(!ownerMemberID.empty()));
    const auto start = std::chrono::steady_clock::now();
    try {
        auto share = prepareShareSteps(service, ownerMemberID, cancellation);
        logCloudKitSharingInfo("prepareShare finished " + elapsedMillisecondsText(start));
        return share;
    } catch (...) {
        // The duration is logged on failure too, then the same exception goes on.
        logCloudKitSharingInfo("prepareShare finished " + elapsedMillisecondsText(start));
        throw;
    }
}

// Unlike prepareShare, this creates nothing: without a root or a share reference the answer is
// empty. A reference whose record cannot be fetched, or is not a share, ends in an exception.
std::optional<Record> fetchRootShare(CloudKitCoupleSpaceService& service,
                                     const platform::CancellationToken& cancellation) {
    const auto root = service.lookUpRootRecord(ShareRootRecord::recordID(service.zoneID()), cancellation);
    if (!root || !root->shareReference())
        return std::nullopt;
    return fetchShare(service, root->shareReference()->recordID, cancellation);
}

Record fetchShare(CloudKitCoupleSpaceService& service, const RecordID& shareRecordID,
                  const platform::CancellationToken& cancellation) {
    const std::string& name = shareRecordID.recordName;
    logCloudKitSharingInfo("fetchShare begin share=" + name);
    auto record = service.fetchRecord(shareRecordID, nullptr, cancellation);
    // Callers go straight to share() on the result, so a record of another kind is turned away
    // here.
    if (!record.isShare()) {
        logCloudKitSharingError("fetchShare invalid share record=" + name);
        throw CloudKitSharingError::invalidShareRecord(shareRecordID);
    }
    logCloudKitSharingInfo("fetchShare succeeded share=" + name);
    return record;
}

Record saveNewShare(CloudKitCoupleSpaceService& service, Record root, bool inviteOnly) {
    // The name and the share id are copied up front because both records are moved into the save,
    // while the log lines and the check of the answer still need them.
    const std::string rootName = root.recordID().recordName;
    logCloudKitSharingInfo("saveNewShare begin root=" + rootName + " inviteOnly=" + boolText(inviteOnly));
    auto share = Record::makeShare(root);
    setShareTitle(share);
    if (inviteOnly) {
        share.share().setPublicPermission(ShareParticipantPermission::none);
        // Access requests matter to invite-only shares alone; with a read-write link nobody has to
        // ask.
        if (service.accessRequestsAvailable())
            share.share().setAllowsAccessRequests(true);
    } else {
        share.share().setPublicPermission(ShareParticipantPermission::readWrite);
    }
    const RecordID shareID = share.recordID();
    ModifyRecordsResult saved;
    try {
        // CloudKit wants a new share saved together with its root record, so both go in one call.
        saved = service.modifyRecords({std::move(root), std::move(share)}, {},
                                      cloudkit::SavePolicy::changedKeys, true);
    } catch (const std::exception& error) {
        logCloudKitSharingError("saveNewShare modifyRecords failed root=" + rootName + " share=" +
                                shareID.recordName + " error=" + diagnosticTextForCloudKitError(error));
        throw;
    }
    return savedShare(saved, shareID, "saveNewShare");
}

// Gives savedShare no operation name, so nothing is logged here; saveEditedShare and
// ensureAllowsAccessRequests log failures themselves.
Record saveShare(CloudKitCoupleSpaceService& service, Record share) {
    const RecordID shareID = share.recordID();
    auto saved = service.modifyRecords({std::move(share)}, {}, cloudkit::SavePolicy::changedKeys, false);
    return savedShare(saved, shareID, nullptr);
}

// Returns the share untouched when someone has joined, whatever its permission, or when the link
// already gives read-write. Otherwise it raises the permission and saves. If the region refuses
// that, the share stays invite-only and access requests are turned on where possible; other save
// errors are thrown.
Record ensureShareSupportsLinkInvitation(CloudKitCoupleSpaceService& service, Record share) {
    const RecordID shareID = share.recordID();
    const auto permission = share.share().publicPermission();
    if (!acceptedShareParticipantIDs(share).empty() || permission == ShareParticipantPermission::readWrite) {
        logCloudKitSharingInfo("ensureShareSupportsLinkInvitation already enabled share=" +
                               shareID.recordName + permissionAndURLText(share));
        return share;
    }
    logCloudKitSharingInfo("ensureShareSupportsLinkInvitation upgrading share=" + shareID.recordName +
                           " currentPermission=" + permissionText(permission));
    setShareTitle(share);
    share.share().setPublicPermission(ShareParticipantPermission::readWrite);
    ModifyRecordsResult saved;
    try {
        saved = service.modifyRecords({std::move(share)}, {}, cloudkit::SavePolicy::changedKeys, false);
    } catch (const std::exception& error) {
        if (isLinkShareRefusedForRegion(error)) {
            logCloudKitSharingInfo("ensureShareSupportsLinkInvitation link share refused for region; keeping "
                                   "invite-only share=" +
                                   shareID.recordName);
            // The local share was moved into the failed save with the refused permission set, so
            // the current one is read from the cloud by the id copied earlier.
            return ensureAllowsAccessRequests(service, fetchShare(service, shareID));
        }
        logCloudKitSharingError("ensureShareSupportsLinkInvitation save failed share=" + shareID.recordName +
                                " error=" + diagnosticTextForCloudKitError(error));
        throw;
    }
    return savedShare(saved, shareID, "ensureShareSupportsLinkInvitation");
}

// Acts only on a share with public permission none, where the platform offers requests and they
// are not on yet; an unset flag counts as off. A failed save is logged and not thrown, so the
// caller still gets a share and the invitation can go on.
Record ensureAllowsAccessRequests(CloudKitCoupleSpaceService& service, Record share) {
    auto& info = share.share();
    if (info.publicPermission() != ShareParticipantPermission::none || !service.accessRequestsAvailable() ||
        info.allowsAccessRequests().value_or(false))
        return share;
    setShareTitle(share);
    info.setPublicPermission(ShareParticipantPermission::none);
    info.setAllowsAccessRequests(true);
    try {
        // Passes a copy, since the share is still needed for the log and the return value if the
        // save fails.
        auto saved = saveShare(service, share);
        logCloudKitSharingInfo("ensureAllowsAccessRequests turned on share=" + saved.recordID().recordName);
        return saved;
    } catch (const std::exception& error) {
        logCloudKitSharingError(
            "ensureAllowsAccessRequests save failed share=" + share.recordID().recordName +
            " error=" + diagnosticTextForCloudKitError(error));
        return share;
    }
}

} // namespace tandri
