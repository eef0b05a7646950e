/*
 * Tests whether records can be written to the private database by saving a marked record and
 * deleting it again, once in the default zone and once in the app's own zone. The outcome goes to
 * the sharing log only. The default zone comes first because it needs no preparation: if the own
 * zone cannot be ensured, its result is already logged.
 */
#include "Tandri/Sharing/WriteProbe.h"

#include "Platform/Foundation/Uuid.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"

#include <exception>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

void probePass(CloudKitCoupleSpaceService& service, const std::string& label,
               const cloudkit::ZoneID& zoneID) {
    // A fresh UUID in each pass keeps the save from meeting a record left by an earlier probe.
    const std::string name = "kovalt-probe-" + platform::makeUuidString();
    const cloudkit::RecordID recordID{name, zoneID};
    cloudkit::Record record("CoupleSpace", recordID);
    record.set("ownerMemberID", cloudkit::FieldValue{std::string("write-probe")});
    record.set("createdAt", cloudkit::FieldValue{service.clock().now()});
    const std::string subject = "label=" + label + " record=" + name;
    logCloudKitSharingInfo("writeProbe save begin " + subject);
    try {
        service.modifyRecords({std::move(record)}, {}, cloudkit::SavePolicy::allKeys, false);
    } catch (const std::exception& error) {
        logCloudKitSharingError("writeProbe save failed " + subject +
                                " error=" + diagnosticTextForCloudKitError(error));
        // Nothing was saved as far as is known, so there is nothing to delete; the caller goes on
        // with its next zone.
        return;
    }
    logCloudKitSharingInfo("writeProbe save succeeded " + subject);
    try {
        service.modifyRecords({}, {recordID}, cloudkit::SavePolicy::changedKeys, false);
    } catch (const std::exception&) {
        // A probe record left behind harms nothing; the next probe saves a new one.
    }
}

} // namespace

void writeProbe(CloudKitCoupleSpaceService& service) {
    logCloudKitSharingInfo("writeProbe begin");
    probePass(service, "defaultZone", cloudkit::ZoneID{});
    try {
        service.ensureZone();
    } catch (const std::exception& error) {
        logCloudKitSharingError("writeProbe customZone skipped error=" +
                                diagnosticTextForCloudKitError(error));
        logCloudKitSharingInfo("writeProbe finished");
        return;
    }
    probePass(service, "CoupleSpace", service.zoneID());
    logCloudKitSharingInfo("writeProbe finished");
}

} // namespace tandri
