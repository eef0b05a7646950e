/*
 * Gathers the CloudKit setup the app expects and the one it finds, and renders both as text.
 * accountDiagnostic fills the struct in steps: the expected values, the container in use, the
 * account status and then, for an available account, the user record and the private database.
 * Exceptions from those last two lookups become text in the result, so one failure does not hide
 * the other findings.
 */
#include "Tandri/Sharing/CloudKitAccountDiagnostic.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/RecordZoneListing.h"

#include <algorithm>
#include <exception>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

// The pointer form of dynamic_cast gives null for other exception types, which then fall back to
// what().
std::string localizedDescriptionOf(const std::exception& error) {
    if (const auto* cloudError = dynamic_cast<const cloudkit::CloudError*>(&error))
        return cloudError->localizedDescription();
    return error.what();
}

} // namespace

std::string CloudKitAccountDiagnostic::text() const {
    std::string text = "Expected:\nContainer: " + expectedContainerIdentifier +
                       "\nEnvironment: " + expectedEnvironment + "\nZone: " + expectedZoneName +
                       "\n\nRuntime:\nContainer: " + runtimeContainerIdentifier +
                       "\nAccount: " + accountStatus;
    // The user record and error lines are left out when there is no value, while the database line
    // is printed in every case.
    if (userRecordName)
        text += "\nUser Record: " + *userRecordName;
    text += "\nPrivate Database: " + privateDatabaseStatus;
    if (errorDescription)
        text += "\nError: " + *errorDescription;
    return text;
}

// Takes the raw number so that a status without a name still shows up: 7 gives "unknown(7)".
std::string accountStatusName(int rawValue) {
    switch (rawValue) {
    case 0:
        return "couldNotDetermine";
    case 1:
        return "available";
    case 2:
        return "restricted";
    case 3:
        return "noAccount";
    case 4:
        return "temporarilyUnavailable";
    default:
        return "unknown(" + std::to_string(rawValue) + ")";
    }
}

std::string privateDatabaseDiagnosticStatus(CloudKitCoupleSpaceService& service) {
    try {
        // A database that can be read but lacks the zone is a normal answer, "missing"; only an
        // exception gives the "error; " form. Zones are matched by name alone.
        const auto zones = fetchAllRecordZones(service.container().privateCloudDatabase());
        const bool found = std::any_of(zones.begin(), zones.end(), [](const cloudkit::RecordZone& zone) {
            return zone.zoneID.zoneName == CloudKitCoupleSpaceService::zoneName;
        });
        return std::string("readable; CoupleSpace zone ") + (found ? "exists" : "missing");
    } catch (const std::exception& error) {
        return "error; " + diagnosticTextForCloudKitError(error);
    }
}

CloudKitAccountDiagnostic accountDiagnostic(CloudKitCoupleSpaceService& service) {
    CloudKitAccountDiagnostic diagnostic;
    diagnostic.expectedContainerIdentifier =
        cloudkit::Container::defaultIdentifier(platform::ProcessInfo::current().bundleIdentifier);
    diagnostic.expectedEnvironment = cloudKitEnvironmentName;
    diagnostic.expectedZoneName = CloudKitCoupleSpaceService::zoneName;
    const std::string& runtimeIdentifier = service.container().containerIdentifier();
    // A container that reports no identifier is shown with the expected one, so equal lines in the
    // text can also mean that it named none.
    diagnostic.runtimeContainerIdentifier =
        runtimeIdentifier.empty() ? diagnostic.expectedContainerIdentifier : runtimeIdentifier;

    const auto status = service.container().accountStatus();
    diagnostic.accountStatus = accountStatusName(static_cast<int>(status.status));
    std::optional<std::string> userRecordError;
    if (status.status == cloudkit::AccountStatus::available) {
        // The lookup has its own try block so that the private database is still checked when the
        // user record cannot be fetched.
        try {
            diagnostic.userRecordName = service.fetchCurrentUserRecordID();
        } catch (const std::exception& error) {
            userRecordError = localizedDescriptionOf(error);
        }
        diagnostic.privateDatabaseStatus = privateDatabaseDiagnosticStatus(service);
    } else {
        diagnostic.privateDatabaseStatus = "not checked";
    }
    // An error that came with the account status replaces the user record error. A private
    // database failure does not appear here, as it is already part of privateDatabaseStatus.
    diagnostic.errorDescription = userRecordError;
    if (status.error)
        diagnostic.errorDescription = status.error->localizedDescription();

    // The log only tells whether a user record name was found, whereas text() prints the name
    // itself.
    logCloudKitSharingInfo("accountDiagnostic expectedContainer=" + diagnostic.expectedContainerIdentifier +
                           " runtimeContainer=" + diagnostic.runtimeContainerIdentifier +
                           " status=" + diagnostic.accountStatus +
                           " userRecordPresent=" + (diagnostic.userRecordName ? "true" : "false") +
                           " privateDatabase=" + diagnostic.privateDatabaseStatus +
                           " error=" + diagnostic.errorDescription.value_or("none"));
    return diagnostic;
}

} // namespace tandri
