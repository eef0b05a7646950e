/*
 * Converts a push between its struct and its JSON user info, in both directions. Writing leaves
 * out optional parts that are not set. Reading is strict about the "ck" object, its type and its
 * scope, without which the input is not taken for a push, and lenient about the rest, where a
 * missing or mistyped entry leaves an empty or default value. The two methods share their key
 * names only as literals, so a key changed in one must be changed in the other.
 */
#include "Platform/CloudKit/CloudNotification.h"

namespace platform::cloudkit {

namespace {
// A missing key and a value that is not a string both give none, so callers need no type checks of
// their own.
std::optional<std::string> optionalString(const json::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}
} // namespace

json::Json CloudNotification::userInfo() const {
    json::Json aps = json::Json::object();
    if (contentAvailable)
        aps["content-available"] = 1;
    // A title or a localization key is what makes an alert; arguments alone write none.
    if (alertTitle || alertLocalizationKey) {
        json::Json alert = json::Json::object();
        if (alertTitle)
            alert["title"] = *alertTitle;
        if (alertLocalizationKey)
            alert["loc-key"] = *alertLocalizationKey;
        // Written even when empty, so an alert with only a title carries an empty list.
        alert["loc-args"] = alertLocalizationArgs;
        aps["alert"] = alert;
    }
    if (soundName)
        aps["sound"] = *soundName;
    json::Json ck = {{"nid", notificationID},
                     {"cid", containerIdentifier},
                     {"sid", subscriptionID},
                     {"type", notificationType == SubscriptionType::query ? "query" : "database"},
                     {"scope", std::string(name(databaseScope))}};
    // Depends on the record ID alone; the notification type is not consulted.
    if (recordID)
        ck["query"] = {{"recordName", recordID->recordName},
                       {"zoneName", recordID->zoneID.zoneName},
                       {"ownerName", recordID->zoneID.ownerName},
                       {"reason", "created"}};
    return {{"aps", aps}, {"ck", ck}};
}

std::optional<CloudNotification> CloudNotification::fromUserInfo(const json::Json& userInfo) {
    if (!userInfo.is_object())
        return std::nullopt;
    const auto ck = userInfo.find("ck");
    if (ck == userInfo.end() || !ck->is_object())
        return std::nullopt;
    const auto type = optionalString(*ck, "type");
    const auto scope = optionalString(*ck, "scope");
    // Any other type or scope is refused here, which lets the two-way choices below treat "not
    // query" as database and "not shared" as private.
    if (!type || (*type != "query" && *type != "database") || !scope ||
        (*scope != "private" && *scope != "shared"))
        return std::nullopt;
    CloudNotification notification;
    notification.notificationType = *type == "query" ? SubscriptionType::query : SubscriptionType::database;
    notification.databaseScope =
        *scope == "shared" ? DatabaseScope::sharedDatabase : DatabaseScope::privateDatabase;
    // Missing identifiers become empty texts and do not reject the push.
    notification.notificationID = optionalString(*ck, "nid").value_or("");
    notification.containerIdentifier = optionalString(*ck, "cid").value_or("");
    notification.subscriptionID = optionalString(*ck, "sid").value_or("");
    if (const auto query = ck->find("query"); query != ck->end() && query->is_object()) {
        const auto recordName = optionalString(*query, "recordName");
        const auto zoneName = optionalString(*query, "zoneName");
        const auto ownerName = optionalString(*query, "ownerName");
        // All three names or no record ID: a partial one would point at a different record or
        // zone.
        if (recordName && zoneName && ownerName)
            notification.recordID = RecordID{*recordName, ZoneID{*zoneName, *ownerName}};
    }
    if (const auto aps = userInfo.find("aps"); aps != userInfo.end() && aps->is_object()) {
        // Any number other than zero counts as true, so 1 and 1.0 both do; a JSON true is not a
        // number and leaves the flag false.
        if (const auto available = aps->find("content-available");
            available != aps->end() && available->is_number())
            notification.contentAvailable = available->get<double>() != 0;
        notification.soundName = optionalString(*aps, "sound");
        if (const auto alert = aps->find("alert"); alert != aps->end() && alert->is_object()) {
            notification.alertTitle = optionalString(*alert, "title");
            notification.alertLocalizationKey = optionalString(*alert, "loc-key");
            if (const auto args = alert->find("loc-args"); args != alert->end() && args->is_array())
                for (const auto& arg : *args)
                    if (arg.is_string())
                        notification.alertLocalizationArgs.push_back(arg.get<std::string>());
        }
    }
    return notification;
}

} // namespace platform::cloudkit
