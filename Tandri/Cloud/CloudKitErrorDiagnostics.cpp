/*
 * Turns an exception into one line of text for the logs. The dynamic type decides the path: a
 * cloud error goes to cloudErrorText, anything else to domainAndCodeOf plus its message.
 * cloudErrorText calls itself for per-item errors, so nested partial failures are written out at
 * every level. User info entries and item keys pass through helpers that shorten the HTTP headers
 * and mask share URLs.
 */
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"

#include "Platform/CloudKit/ShareURLMasking.h"
#include "Platform/Foundation/Json.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/CloudKitSharingError.h"

#include <algorithm>
#include <vector>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

// Takes the parts by value, so sorting leaves the caller's list alone. With "; " and sorting,
// {"b", "a"} becomes "a; b"; an empty list gives an empty text.
std::string joined(std::vector<std::string> parts, const std::string& separator, bool sorted) {
    if (sorted)
        std::sort(parts.begin(), parts.end());
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? separator : "") + parts[i];
    return text;
}

std::string headersText(const cloudkit::HttpHeaders& headers) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : headers)
        entries.push_back(name + ": " + value);
    return "{" + joined(entries, ", ", false) + "}";
}

// Headers must be the only kind left at the end: a further kind in UserInfoValue would make
// std::get throw unless it gets its own branch.
std::string valueText(const cloudkit::UserInfoValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return headersText(std::get<cloudkit::HttpHeaders>(value));
}

// A partial failure files its per-item errors in the user info as well.
bool hasPerItemErrors(const cloudkit::CloudError& error) {
    // The second test also covers an error with another code that carries items. A partial failure
    // without items still counts and is shown with empty braces.
    return error.code() == cloudkit::CloudErrorCode::partialFailure || !error.partialErrors().empty();
}

// A text key may be a share URL (an access request's), which grants entry to the zone.
std::string itemText(const cloudkit::ItemID& item) {
    if (const auto* key = std::get_if<std::string>(&item))
        return cloudkit::ShareURL::masked(*key);
    return cloudkit::description(item);
}

// The short form, using each item's own description; the partialErrors part of cloudErrorText
// gives the full diagnostic text of the same items.
std::string perItemMapText(const cloudkit::CloudError& error) {
    std::vector<std::string> entries;
    for (const auto& item : error.partialErrors())
        entries.push_back(itemText(item.item) + ": " + item.error.description());
    return "{" + joined(entries, ", ", false) + "}";
}

std::string cloudErrorText(const cloudkit::CloudError& error) {
    // These parts keep their fixed order, because the final join does not sort.
    std::vector<std::string> parts{
        "domain=" + std::string(cloudkit::CloudError::domain), "code=" + std::to_string(error.rawCode()),
        "localized=" + error.localizedDescription(), "ckCode=" + std::string(cloudkit::name(error.code()))};
    std::vector<std::string> userInfo;
    for (const auto& [key, value] : error.userInfo())
        userInfo.push_back(userInfoEntryText(key, value));
    if (hasPerItemErrors(error))
        userInfo.push_back(std::string(cloudkit::UserInfoKey::partialErrorsByItemID) + "=" +
                           perItemMapText(error));
    // Sorted, so the same entries give the same text in whatever order they were stored. The part
    // is left out when there are no entries.
    if (!userInfo.empty())
        parts.push_back("userInfo={" + joined(userInfo, "; ", true) + "}");
    if (hasPerItemErrors(error)) {
        // The recursion ends at errors that have no items. Sorting the finished texts makes the
        // order of the items irrelevant.
        std::vector<std::string> items;
        for (const auto& item : error.partialErrors())
            items.push_back(itemText(item.item) + "=" + cloudErrorText(item.error));
        parts.push_back("partialErrors={" + joined(items, "; ", true) + "}");
    }
    return joined(parts, " | ", false);
}

// Errors of the app's own kinds, named by their type; a case's code is its
// place in the declared order.
std::string domainAndCodeOf(const std::exception& error) {
    // The number follows the enum order, so missingShareRecord is 0 and operationTimedOut is 3;
    // reordering the cases would change the logged codes.
    if (const auto* sharing = dynamic_cast<const CloudKitSharingError*>(&error))
        return "domain=CloudKitSharingError | code=" + std::to_string(static_cast<int>(sharing->code()));
    if (dynamic_cast<const CloudKitRecordMappingError*>(&error))
        return "domain=CloudKitRecordMappingError | code=0";
    if (dynamic_cast<const platform::json::JsonDecodingError*>(&error))
        return "domain=JsonDecodingError | code=0";
    // The fallback for all other types; the message that the caller appends is what still tells
    // them apart.
    return "domain=std::exception | code=0";
}

} // namespace

std::string userInfoEntryText(const std::string& key, const cloudkit::UserInfoValue& value) {
    if (key == cloudkit::UserInfoKey::httpHeaders) {
        const std::string prefix = std::string(cloudkit::requestIdentifierHeader) + "=";
        // The key does not guarantee the kind of value. Text stored under it also ends as
        // "missing", so that text is not printed.
        if (const auto* headers = std::get_if<cloudkit::HttpHeaders>(&value))
            if (const auto found = headers->find(cloudkit::requestIdentifierHeader); found != headers->end())
                return prefix + found->second;
        return prefix + "missing";
    }
    return key + "=" + valueText(value);
}

// Needs a reference to the error as thrown: a copy sliced to std::exception would lose the type
// that the casts look for.
std::string diagnosticTextForCloudKitError(const std::exception& error) {
    if (const auto* cloudError = dynamic_cast<const cloudkit::CloudError*>(&error))
        return cloudErrorText(*cloudError);
    return domainAndCodeOf(error) + " | localized=" + error.what();
}

} // namespace tandri
