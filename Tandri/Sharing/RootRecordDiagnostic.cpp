/*
 * Fetches the root record of the service's own zone and flattens its state into one line of text.
 * A standard exception on the way becomes text as well, so a caller can log the result directly.
 */
#include "Tandri/Sharing/RootRecordDiagnostic.h"

#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Sharing/DiagnosticText.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

std::string dateOrUnknown(const std::optional<platform::Date>& date) {
    return date ? diagnosticDateText(*date) : "unknown";
}

std::string describedRoot(const cloudkit::Record& root) {
    auto keys = root.allKeys();
    // Sorted so that the lines of two fetches can be compared whatever order allKeys gives.
    std::sort(keys.begin(), keys.end());
    const auto& system = root.systemFields();
    return "exists share=" + (root.shareReference() ? root.shareReference()->recordID.recordName : "none") +
           " created=" + dateOrUnknown(system.creationDate) +
           " modified=" + dateOrUnknown(system.modificationDate) +
           " changeTag=" + system.recordChangeTag.value_or("none") + " keys=" + joinedText(keys, ",");
}

} // namespace

std::string rootRecordDiagnostic(CloudKitCoupleSpaceService& service) {
    try {
        return describedRoot(service.fetchRecord(ShareRootRecord::recordID(service.zoneID())));
    } catch (const std::exception& error) {
        // An unknown item answers the question, namely that there is no root, so it is kept apart
        // from errors that leave the question open.
        if (isUnknownItemError(error))
            return "missing";
        return "error; " + diagnosticTextForCloudKitError(error);
    }
}

} // namespace tandri
