/*
 * Tries out which kinds of share the server accepts and reports each attempt as a line of text. A
 * run deletes the probe zone, makes it anew, saves the records of each table entry into it and
 * deletes it again, so the user's real zone is not touched. Failures in a case or in the cleanup
 * become lines and the run goes on; only a zone that cannot be made ends it early.
 */
#include "Tandri/Sharing/ShareProbe.h"

#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/ShareLifecycle.h"

#include <chrono>
#include <exception>
#include <optional>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

using Permission = cloudkit::ShareParticipantPermission;

// One row of the probe table: the record to save and the share settings to try with it.
struct ShareProbeCase {
    const char* name;
    const char* recordName;
    bool shared;
    // Share settings; no title and no permission leave the platform's defaults.
    const char* title;
    std::optional<Permission> publicPermission;
    bool asksForAccessRequests;
};

// The record names differ so that no case meets the record of another in the common zone. The
// first row has no share: if it fails as well, the trouble lies in saving records at all and not
// in sharing.
constexpr ShareProbeCase shareProbeCases[] = {
    {"record only", "probe-plain", false, nullptr, std::nullopt, false},
    {"link share", "probe-link", true, shareTitle, Permission::readWrite, false},
    {"invite-only share", "probe-private", true, nullptr, std::nullopt, false},
    {"invite-only share + access requests", "probe-requests", true, shareTitle, Permission::none, true},
};

// The current user's default name as owner makes this a zone of the user's own private database.
const cloudkit::ZoneID& probeZoneID() {
    static const cloudkit::ZoneID zoneID{shareProbeZoneName, cloudkit::currentUserDefaultName};
    return zoneID;
}

// Zone modifications answer per zone; the overall error stands for the call.
void modifyProbeZone(CloudKitCoupleSpaceService& service, const std::vector<cloudkit::RecordZone>& saving,
                     const std::vector<cloudkit::ZoneID>& deleting) {
    const auto result = service.container().privateCloudDatabase().modifyRecordZones(saving, deleting);
    if (result.overallError)
        throw *result.overallError;
}

std::vector<cloudkit::Record> recordsOf(const CloudKitCoupleSpaceService& service,
                                        const ShareProbeCase& probe) {
    cloudkit::Record root("CoupleSpace", {probe.recordName, probeZoneID()});
    root.set("createdAt", cloudkit::FieldValue{service.clock().now()});
    if (!probe.shared)
        return {std::move(root)};
    // CloudKit wants a new share saved in the same operation as its root record, so both are
    // returned together.
    cloudkit::Record share = cloudkit::Record::makeShare(root);
    if (probe.title)
        share.set(cloudkit::shareTitleKey, cloudkit::FieldValue{std::string(probe.title)});
    if (probe.publicPermission)
        share.share().setPublicPermission(*probe.publicPermission);
    // Where the device does not offer access requests, the case still runs, only without this
    // setting.
    if (probe.asksForAccessRequests && service.accessRequestsAvailable())
        share.share().setAllowsAccessRequests(true);
    return {std::move(root), std::move(share)};
}

// Turns a failure into a line, so one refused kind of share does not keep the later cases from
// running.
std::string caseLine(CloudKitCoupleSpaceService& service, const ShareProbeCase& probe) {
    const auto start = std::chrono::steady_clock::now();
    try {
        service.modifyRecords(recordsOf(service, probe), {}, cloudkit::SavePolicy::changedKeys, true);
    } catch (const std::exception& error) {
        return std::string(probe.name) + ": failed; " + diagnosticTextForCloudKitError(error);
    }
    return std::string(probe.name) + ": ok " + elapsedMillisecondsText(start);
}

} // namespace

std::vector<std::string> runShareProbe(CloudKitCoupleSpaceService& service) {
    try {
        modifyProbeZone(service, {}, {probeZoneID()});
    } catch (const std::exception&) {
        // Usually the zone is not there: the last run cleaned up after itself.
    }
    try {
        modifyProbeZone(service, {cloudkit::RecordZone{probeZoneID()}}, {});
    } catch (const std::exception& error) {
        return {"zone: failed; " + diagnosticTextForCloudKitError(error)};
    }
    std::vector<std::string> lines;
    for (const auto& probe : shareProbeCases)
        lines.push_back(caseLine(service, probe));
    // Deleting the zone takes its records along. A run thus gives four lines, or five when this
    // cleanup fails.
    try {
        modifyProbeZone(service, {}, {probeZoneID()});
    } catch (const std::exception& error) {
        lines.push_back("cleanup: failed; " + diagnosticTextForCloudKitError(error));
    }
    return lines;
}

} // namespace tandri
