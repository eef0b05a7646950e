/*
 * Writes a nudge for the partner as a record in an accepted zone of the shared database. Nudges
 * are best effort: a standard exception from the zone lookup, the building or the save is logged
 * and goes no further, so a caller that has already saved its invitation does not fail afterwards.
 */
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/PartnerNudgeRecord.h"
#include "Tandri/Model/RawValueTable.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <string>

namespace tandri {

namespace cloudkit = platform::cloudkit;

void CloudKitCoupleSpaceService::sendNudge(const std::optional<PartnerNudge>& nudge,
                                           const std::string& recipientMemberID,
                                           const std::optional<cloudkit::ZoneID>& recipientZoneID) {
    if (!nudge)
        return;
    // Reads the nudge's kind, so it may run only after the check above.
    const auto skip = [&](const std::exception& error) {
        logCloudKitSharingInfo("sendNudge skipped kind=" + std::string(rawValue(nudge->kind)) +
                               " error=" + diagnosticTextForCloudKitError(error));
    };
    try {
        // The lookup stands inside the try, so a failure to find the recipient's zone also just
        // skips the nudge.
        const cloudkit::ZoneID zoneID =
            recipientZoneID ? *recipientZoneID : acceptedSharedZoneIDForAccessRequestOwner(recipientMemberID);
        auto record = makePartnerNudgeRecord(*nudge, zoneID, ShareRootRecord::recordID(zoneID));
        const std::string recordName = record.recordID().recordName;
        // If-unchanged: while the recipient still holds the first nudge about this, another is not written.
        modifyRecords({std::move(record)}, {}, cloudkit::SavePolicy::ifServerRecordUnchanged, false,
                      &container_->sharedCloudDatabase());
        logCloudKitSharingInfo("sendNudge saved record=" + recordName + " zoneOwner=" + zoneID.ownerName);
    } catch (const std::exception& error) {
        skip(error);
    }
}

} // namespace tandri
