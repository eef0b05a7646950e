/*
 * Gathers what support needs after a pairing share failed and lays it out as plain text. The
 * account is looked up first, because its status decides whether the share probe runs; zones, root
 * record and probe follow, then the values that need no further diagnosis. text() only formats the
 * stored fields, so it can be called again without new requests. The finished report is also
 * logged.
 */
#include "Tandri/Sharing/PairingShareFailureReport.h"

#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/CloudKitAccountDiagnostic.h"
#include "Tandri/Sharing/DiagnosticText.h"
#include "Tandri/Sharing/RecordZoneListing.h"
#include "Tandri/Sharing/RootRecordDiagnostic.h"
#include "Tandri/Sharing/ShareProbe.h"

#include <algorithm>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

constexpr const char* separator = " \u00B7 ";

std::string privateZoneNames(CloudKitCoupleSpaceService& service) {
    try {
        std::vector<std::string> names;
        for (const auto& zone : fetchAllRecordZones(service.container().privateCloudDatabase()))
            names.push_back(zone.zoneID.zoneName);
        // An empty listing gets a word of its own, to tell it from a listing that failed.
        if (names.empty())
            return "none";
        std::sort(names.begin(), names.end());
        return joinedText(names, ", ");
    } catch (const std::exception& error) {
        // The error becomes this field's text, so a failed zone listing does not stop the
        // remaining facts from being collected.
        return "error; " + diagnosticTextForCloudKitError(error);
    }
}

// The device's iCloud identity as the file manager would report it: present
// whenever a user is signed in, whatever the account's state.
bool hasUbiquityIdentity(const cloudkit::Container& container) {
    return container.accountStatus().status != cloudkit::AccountStatus::noAccount;
}

} // namespace

// The language slice ends at the smaller of the list's size and 3: five languages give three, one
// gives one, and an empty list gives an empty slice, without running past the end.
std::string PairingShareFailureReport::text() const {
    // A device lists more languages than support needs.
    const std::vector<std::string> languages(device.preferredLanguages.begin(),
                                             device.preferredLanguages.begin() +
                                                 std::min<std::size_t>(device.preferredLanguages.size(), 3));
    // The order of the entries is the order of the lines in the report; the empty string makes the
    // blank line before the failure.
    std::vector<std::string> lines{
        "Tandri pairing report",
        "Time: " + diagnosticDateText(createdAt),
        "App: " + device.appVersion + " (" + device.appBuild + ") " + environment,
        "System: " + device.systemName + " " + device.systemVersion + separator + device.model,
        "Locale: " + device.localeIdentifier + separator + joinedText(languages, ",") + separator +
            device.timeZoneIdentifier,
        "Account: " + accountStatus + separator +
            "ubiquityIdentity=" + (hasUbiquityIdentity ? "true" : "false"),
        "User Record: " + userRecordName.value_or("missing"),
        "Private Zones: " + privateZones,
        "Root: " + rootState,
        "",
        "Failure:",
        failure,
    };
    // A skipped probe still leaves one line saying so, and the section is left out only when there
    // are no lines at all.
    if (!probeLines.empty()) {
        lines.push_back("");
        lines.push_back("Share probe:");
        lines.insert(lines.end(), probeLines.begin(), probeLines.end());
    }
    return joinedText(lines, "\n");
}

PairingShareFailureReport pairingShareFailureReport(CloudKitCoupleSpaceService& service,
                                                    const std::exception& failure,
                                                    const PairingShareFailureReport::Device& device) {
    const auto account = accountDiagnostic(service);
    PairingShareFailureReport report;
    report.privateZones = privateZoneNames(service);
    report.rootState = rootRecordDiagnostic(service);
    // The status is compared as text, so this word must stay the same as the one accountDiagnostic
    // uses, or the probe is skipped for working accounts.
    report.probeLines = account.accountStatus == "available"
                            ? runShareProbe(service)
                            : std::vector<std::string>{"skipped; account " + account.accountStatus};
    // The time is taken after the requests above, so it marks when the facts were collected and
    // not when the failure happened.
    report.createdAt = service.clock().now();
    report.environment = cloudKitEnvironmentName;
    report.device = device;
    report.accountStatus = account.accountStatus;
    report.userRecordName = account.userRecordName;
    report.hasUbiquityIdentity = hasUbiquityIdentity(service.container());
    // The text leaves the device; an access request's failure names its share URL.
    report.failure = withShareURLsMasked(diagnosticTextForCloudKitError(failure));
    // The report spans several lines, so its line feeds are joined for the log entry; the returned
    // report keeps them.
    logCloudKitSharingInfo("pairingShareFailureReport " + withLineFeedsJoined(report.text()));
    return report;
}

} // namespace tandri
