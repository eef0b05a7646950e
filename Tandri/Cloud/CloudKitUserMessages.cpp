/*
 * Chooses the text a person sees for a failed cloud call. The error is first reduced to its
 * primary cause; one that is not a cloud error gives just its description. Cloud errors are then
 * tested from the most specific case to the most general: missing schema, full storage, rejected
 * save, anything else. The schema and storage texts stand alone, while the last two cases add a
 * second line with the tag.
 */
#include "Tandri/Cloud/CloudKitUserMessages.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"

#include <optional>
#include <regex>
#include <vector>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;

namespace {

// The schema texts exist in English alone and are shown whatever the app language is.
constexpr const char* sharingSchemaText =
    "CloudKit Production schema is missing the CloudKit Sharing system record type. Create one Development "
    "share, run Scripts/import-cloudkit-schema.sh development, deploy schema changes to Production in "
    "CloudKit Console, then retry Start Pairing.";
constexpr const char* recordTypesText =
    "CloudKit Production schema is missing Kovalt record types. Run Scripts/import-cloudkit-schema.sh "
    "development, deploy schema changes to Production in CloudKit Console, then retry Start Pairing.";

std::string storageFullText(AppLanguage language) {
    if (language == AppLanguage::chinese)
        return "你的 iCloud 储存空间已满，Tandri 无法保存。请在「设置」→ 你的名字 "
               "→「iCloud」里清理空间或升级 "
               "iCloud+，然后下拉重新同步。";
    return "Your iCloud storage is full, so Tandri can't save changes. Free up space or upgrade iCloud+ in "
           "Settings → your name → iCloud, then pull down to sync again.";
}

std::string rejectedSaveText(AppLanguage language) {
    if (language == AppLanguage::chinese)
        return "iCloud 暂时没有接受这次保存。稍后下拉重新同步；如果一直出现，请检查 iCloud "
               "是否已登录、存储空间是否已满。";
    return "iCloud didn't accept this change right now. Pull down to sync again in a moment. If it keeps "
           "happening, check that iCloud is signed in and has free storage.";
}

std::string localizedDescriptionOf(const std::exception& error) {
    if (const auto* cloudError = dynamic_cast<const CloudError*>(&error))
        return cloudError->localizedDescription();
    return error.what();
}

// Gives the first group of the first match anywhere in the text, so a pattern must contain a
// group. No match gives nullopt, while a group that matched nothing gives an empty string.
std::optional<std::string> firstCapture(const std::string& pattern, const std::string& text) {
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern)))
        return match[1].str();
    return std::nullopt;
}

} // namespace

// The server's message comes from the error's own field if that is set, else it is parsed out of
// the description. With code 7, message "busy" and a description holding "uuid = 0A1B2C3D", the
// result is "CKError 7 · busy · 0A1B2C3D".
std::string cloudKitErrorSuffix(const CloudError& error) {
    const std::string description = error.description();
    std::vector<std::optional<std::string>> parts{
        "CKError " + std::to_string(error.rawCode()),
        error.serverErrorDescription() ? error.serverErrorDescription()
                                       : firstCapture(R"re(server message = "([^"]*)")re", description),
        firstCapture(R"(uuid = ([0-9A-Fa-f-]{8,}))", description)};
    std::string suffix;
    for (const auto& part : parts) {
        // A part that is absent or empty is left out together with its separator. The code part is
        // always there, so the suffix is never empty.
        if (!part || part->empty())
            continue;
        suffix += (suffix.empty() ? "" : " · ") + *part;
    }
    return suffix;
}

std::string userMessageForCloudKitError(const std::exception& error, AppLanguage language) {
    const std::exception& primary = primaryCloudKitError(error);
    const auto* cloudError = dynamic_cast<const CloudError*>(&primary);
    if (!cloudError)
        return localizedDescriptionOf(primary);
    const std::string& localized = cloudError->localizedDescription();
    // The code alone is too broad, so the text must also speak of creating a type. "Cannot create
    // new type cloudkit.share" gives the sharing text, any other type name the record types text.
    if (cloudError->code() == CloudErrorCode::invalidArguments &&
        platform::text::containsIgnoringCase(localized, "Cannot create new type"))
        return platform::text::containsIgnoringCase(localized, "cloudkit.share") ? sharingSchemaText
                                                                                 : recordTypesText;
    // Tested before the rejected save, so that a quota error carrying the serverRejectedRequest
    // code still gets the storage advice instead of the general text.
    if (isQuotaExceededError(*cloudError))
        return storageFullText(language);
    if (cloudError->code() == CloudErrorCode::serverRejectedRequest)
        return rejectedSaveText(language) + "\n" + cloudKitErrorSuffix(*cloudError);
    return localized + "\n" + cloudKitErrorSuffix(*cloudError);
}

} // namespace tandri
