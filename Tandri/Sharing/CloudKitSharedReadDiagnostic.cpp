/*
 * Counts the records found in the shared zones and renders the totals as text.
 * sharedReadDiagnostic fetches the zone list, then reads three record types zone by zone and adds
 * them up, so that two zones with 3 and 2 event mirrors give 5. Invitation records feed two
 * counts, depending on their name.
 */
#include "Tandri/Sharing/CloudKitSharedReadDiagnostic.h"

#include "Tandri/Cloud/CalendarAccessRequestRecord.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/EventInvitationRecord.h"
#include "Tandri/Cloud/EventMirrorRecord.h"

#include <exception>

namespace tandri {

std::string CloudKitSharedReadDiagnostic::text() const {
    std::string text = "Shared Zones: " + std::to_string(sharedZoneCount) +
                       "\nEventMirror: " + std::to_string(eventMirrorCount) +
                       "\nEventComment: " + std::to_string(commentCount) +
                       "\nEventInvitation: " + std::to_string(invitationCount) +
                       "\nCalendarAccessRequest: " + std::to_string(accessRequestCount);
    if (errorDescription)
        text += "\nError: " + *errorDescription;
    return text;
}

CloudKitSharedReadDiagnostic sharedReadDiagnostic(CloudKitCoupleSpaceService& service) {
    CloudKitSharedReadDiagnostic diagnostic;
    try {
        const auto zoneIDs = service.fetchSharedCoupleSpaceZoneIDs();
        auto& shared = service.container().sharedCloudDatabase();
        for (const auto& zoneID : zoneIDs) {
            diagnostic.eventMirrorCount += static_cast<int>(
                service.fetchZoneRecordsOfType(eventMirrorRecordType, zoneID, shared).size());
            diagnostic.commentCount += static_cast<int>(
                service.fetchZoneRecordsOfType(eventCommentRecordType, zoneID, shared).size());
            // History requests are stored under the same record type as invitations, so only the
            // record name tells them apart. The conditional selects the counter itself, and the
            // increment applies to that one.
            for (const auto& record :
                 service.fetchZoneRecordsOfType(eventInvitationRecordType, zoneID, shared))
                ++(isHistoryAccessRequestRecordName(record.recordID().recordName)
                       ? diagnostic.accessRequestCount
                       : diagnostic.invitationCount);
        }
        diagnostic.sharedZoneCount = static_cast<int>(zoneIDs.size());
    } catch (const std::exception& error) {
        const std::string errorText = diagnosticTextForCloudKitError(error);
        logCloudKitSharingError("sharedReadDiagnostic failed error=" + errorText);
        // A fresh struct is returned in place of the partly filled one, so that totals from an
        // interrupted reading cannot pass for complete ones.
        return {.errorDescription = errorText};
    }
    // The line feeds are joined to keep the report in a single log entry.
    logCloudKitSharingInfo("sharedReadDiagnostic " + withLineFeedsJoined(diagnostic.text()));
    return diagnostic;
}

} // namespace tandri
