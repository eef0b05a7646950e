/*
 * Answers questions about an error from its cloud error code, looking into partial failures where
 * the question calls for it. Some tests accept a match in any item, some require all items to
 * match, and the share tests look only at the one error that primaryCloudKitError picks. The
 * public tests take std::exception and cast it, so an error of another type simply answers false.
 */
#include "Tandri/Cloud/CloudKitErrorPredicates.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;

namespace {

// The pointer form of the cast gives null for another type instead of throwing; the callers rely
// on that null to answer false.
const CloudError* asCloudError(const std::exception& error) {
    return dynamic_cast<const CloudError*>(&error);
}

bool isPartialFailure(const CloudError& error) {
    return error.code() == CloudErrorCode::partialFailure;
}

// One matching item is enough. A partial failure holding a nested partial failure with
// quotaExceeded matches quotaExceeded, whatever the other items are. Items are ignored when the
// error's own code is not partialFailure.
bool hasCodeAtAnyDepth(const CloudError& error, std::initializer_list<CloudErrorCode> codes) {
    if (std::find(codes.begin(), codes.end(), error.code()) != codes.end())
        return true;
    if (!isPartialFailure(error))
        return false;
    return std::any_of(error.partialErrors().begin(), error.partialErrors().end(),
                       [&](const cloudkit::ItemError& item) { return hasCodeAtAnyDepth(item.error, codes); });
}

bool hasCodeAtAnyDepth(const std::exception& error, std::initializer_list<CloudErrorCode> codes) {
    const auto* cloudError = asCloudError(error);
    return cloudError && hasCodeAtAnyDepth(*cloudError, codes);
}

bool isZoneGone(const CloudError& error) {
    if (error.code() == CloudErrorCode::zoneNotFound || error.code() == CloudErrorCode::userDeletedZone)
        return true;
    // The empty check matters because all_of is true for an empty list, which would make a partial
    // failure without items look like a missing zone. Items {zoneNotFound, userDeletedZone} pass;
    // {zoneNotFound, quotaExceeded} do not.
    return isPartialFailure(error) && !error.partialErrors().empty() &&
           std::all_of(error.partialErrors().begin(), error.partialErrors().end(),
                       [](const cloudkit::ItemError& item) { return isZoneGone(item.error); });
}

bool isCancellation(const CloudError& error) {
    if (error.code() == CloudErrorCode::operationCancelled)
        return true;
    const auto& items = error.partialErrors();
    // Follows the same pattern as isZoneGone: one item that failed for another reason makes the
    // whole error a real failure, not a cancellation.
    return isPartialFailure(error) && !items.empty() &&
           std::all_of(items.begin(), items.end(),
                       [](const cloudkit::ItemError& item) { return isCancellation(item.error); });
}

// Null only when the argument is not a cloud error, since the primary of a cloud error is itself a
// cloud error.
const CloudError* primaryCloudError(const std::exception& error) {
    return asCloudError(primaryCloudKitError(error));
}

} // namespace

bool isCancellationError(const std::exception& error) {
    const auto* cloudError = asCloudError(error);
    return cloudError && isCancellation(*cloudError);
}

bool isZoneMissingError(const std::exception& error) {
    return hasCodeAtAnyDepth(error, {CloudErrorCode::zoneNotFound, CloudErrorCode::userDeletedZone});
}

bool isChangeTokenExpiredError(const std::exception& error) {
    return hasCodeAtAnyDepth(error, {CloudErrorCode::changeTokenExpired});
}

// Unlike its neighbours, this looks at the outer code only, so a partial failure with an
// unknownItem inside answers false.
bool isUnknownItemError(const std::exception& error) {
    const auto* cloudError = asCloudError(error);
    return cloudError && cloudError->code() == CloudErrorCode::unknownItem;
}

bool isQuotaExceededError(const std::exception& error) {
    return hasCodeAtAnyDepth(error, {CloudErrorCode::quotaExceeded});
}

const std::exception& primaryCloudKitError(const std::exception& error) {
    const auto* cloudError = asCloudError(error);
    if (!cloudError || !isPartialFailure(*cloudError) || cloudError->partialErrors().empty())
        return error;
    // Holds pointers, not copies, so that the returned reference points into the argument and
    // stays valid as long as the argument does.
    std::vector<const cloudkit::ItemError*> items;
    for (const auto& item : cloudError->partialErrors())
        items.push_back(&item);
    // Makes the choice independent of the order in which the items were reported.
    std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) {
        return cloudkit::description(a->item) < cloudkit::description(b->item);
    });
    // With item "a" as batchRequestFailed and item "b" as quotaExceeded, the list is
    // {batchRequestFailed, quotaExceeded} and the result is quotaExceeded.
    std::vector<const CloudError*> primaries;
    for (const auto* item : items)
        primaries.push_back(asCloudError(primaryCloudKitError(item->error)));
    // The dereference relies on the early return above: there is at least one item here, so the
    // result is not null.
    return *firstNonBatchFailureError(primaries);
}

// batchRequestFailed marks an item that failed only because another in its batch did, so it is the
// answer only when there is nothing better. The pointers in the list must not be null.
const CloudError* firstNonBatchFailureError(const std::vector<const CloudError*>& errors) {
    const auto found = std::find_if(errors.begin(), errors.end(), [](const CloudError* error) {
        return error->code() != CloudErrorCode::batchRequestFailed;
    });
    if (found != errors.end())
        return *found;
    return errors.empty() ? nullptr : errors.front();
}

bool isLinkShareRefusedForRegion(const std::exception& error) {
    const auto* primary = primaryCloudError(error);
    if (!primary || primary->code() != CloudErrorCode::serverRejectedRequest)
        return false;
    // Joins both texts so that the phrase is found in either; an absent server description counts
    // as empty.
    const std::string text = primary->serverErrorDescription().value_or("") + " " + primary->description();
    // The code alone is too broad, as the server rejects requests for other reasons too, so the
    // wording decides.
    return platform::text::containsIgnoringCase(text, "due to region") ||
           platform::text::containsIgnoringCase(text, "ShareTypeUnsupported");
}

bool isShareCreatedElsewhere(const std::exception& error) {
    const auto* primary = primaryCloudError(error);
    if (!primary)
        return false;
    const auto code = primary->code();
    // serverRejectedRequest also counts here, so a refusal for the region satisfies both this test
    // and isLinkShareRefusedForRegion. A caller that treats them differently has to ask about the
    // region first.
    return code == CloudErrorCode::serverRecordChanged || code == CloudErrorCode::serverRejectedRequest ||
           code == CloudErrorCode::alreadyShared;
}

bool isZoneGoneError(const std::exception& error) {
    const auto* cloudError = asCloudError(error);
    return cloudError && isZoneGone(*cloudError);
}

} // namespace tandri
