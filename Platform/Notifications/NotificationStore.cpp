/*
 * Turns the centre's state into one JSON file and back. Reading is all or nothing: the decoders
 * throw on a missing or mistyped member, and load catches that, moves the file aside and returns
 * the defaults. Writing goes through encode and AtomicFile, and its failures end in the log. The
 * keys encode writes must stay the ones decode requires, or the next load rejects the whole file.
 */
#include "Platform/Notifications/NotificationStore.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Json.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace platform::notifications {
namespace {

json::Json encode(const DeliveredNotification& notification) {
    const auto& request = notification.request;
    const auto& content = request.content;
    json::Json entry = {
        {"identifier", request.identifier},
        {"title", content.title},
        {"subtitle", content.subtitle},
        {"body", content.body},
        {"sound", content.sound},
        {"userInfo", content.userInfo},
        {"trigger", request.trigger == NotificationTrigger::push ? "push" : "none"},
        {"date", json::encodeDate(notification.date)},
    };
    // Written only when set, so that decode can tell a notification that leaves the badge alone
    // from one that sets it to 0.
    if (content.badge)
        entry["badge"] = *content.badge;
    return entry;
}

DeliveredNotification decode(const json::Json& entry) {
    DeliveredNotification notification;
    auto& request = notification.request;
    request.identifier = json::requiredString(entry, "identifier");
    request.content.title = json::requiredString(entry, "title");
    request.content.subtitle = json::requiredString(entry, "subtitle");
    request.content.body = json::requiredString(entry, "body");
    request.content.sound = json::requiredBool(entry, "sound");
    request.content.userInfo = json::requiredMember(entry, "userInfo");
    if (!request.content.userInfo.is_object())
        throw json::JsonDecodingError("userInfo is not an object");
    if (const auto* badge = json::presentMember(entry, "badge")) {
        if (!badge->is_number_integer())
            throw json::JsonDecodingError("badge is not a whole number");
        request.content.badge = badge->get<int>();
    }
    const std::string trigger = json::requiredString(entry, "trigger");
    // An unknown word is refused instead of being read as "none", which would turn it silently
    // into a local notification.
    if (trigger != "push" && trigger != "none")
        throw json::JsonDecodingError("unknown trigger " + trigger);
    request.trigger = trigger == "push" ? NotificationTrigger::push : NotificationTrigger::none;
    notification.date = json::decodeDate(json::requiredMember(entry, "date"));
    return notification;
}

StoredNotifications decodeFile(const std::string& text) {
    const json::Json file = json::parse(text);
    if (!file.is_object())
        throw json::JsonDecodingError("not an object");
    StoredNotifications stored;
    const auto& status = json::requiredMember(file, "authorizationStatus");
    // The type is tested first, so the comparisons see only integers. The bounds are the enum's
    // lowest and highest values; a new status needs the upper one raised, or files holding it
    // count as damaged.
    if (!status.is_number_integer() || status < 0 || status > 4)
        throw json::JsonDecodingError("unknown authorization status");
    stored.authorizationStatus = static_cast<NotificationAuthorizationStatus>(status.get<int>());
    const auto& badge = json::requiredMember(file, "badge");
    // Checked before the conversion, so the value fits an int and is not negative.
    if (!badge.is_number_integer() || badge < 0 || badge > INT32_MAX)
        throw json::JsonDecodingError("badge is not a count");
    stored.badge = badge.get<int>();
    const auto& delivered = json::requiredMember(file, "delivered");
    if (!delivered.is_array())
        throw json::JsonDecodingError("delivered is not a list");
    // One bad entry throws and so rejects the whole file, including the entries already decoded.
    for (const auto& entry : delivered)
        stored.delivered.push_back(decode(entry));
    return stored;
}

} // namespace

NotificationStore::NotificationStore(std::filesystem::path folder, Logger logger)
    : folder_(std::move(folder)), logger_(std::move(logger)) {}

StoredNotifications NotificationStore::load() const {
    const auto path = folder_ / fileName;
    std::ifstream in(path, std::ios::binary);
    // A file that does not exist or cannot be opened gives the defaults, with no log entry and
    // nothing set aside.
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return decodeFile(text.str());
    } catch (const std::exception& error) {
        std::error_code ignored;
        // The error code overload keeps a failed rename from throwing out of load; the defaults
        // are returned either way.
        std::filesystem::rename(path, folder_ / (std::string(fileName) + ".damaged"), ignored);
        logger_.error("notifications file damaged, set aside error=" + escapedForLog(error.what()));
        return {};
    }
}

void NotificationStore::save(const StoredNotifications& stored) const {
    json::Json delivered = json::Json::array();
    // The list is oldest first, so the surplus is cut from the front: with 130 entries, 30 are
    // skipped and 30 to 129 are written. The comparison keeps the unsigned subtraction from
    // wrapping on shorter lists.
    const std::size_t skipped =
        stored.delivered.size() > maxDelivered ? stored.delivered.size() - maxDelivered : 0;
    for (std::size_t index = skipped; index < stored.delivered.size(); ++index)
        delivered.push_back(encode(stored.delivered[index]));
    const json::Json file = {
        {"authorizationStatus", static_cast<int>(stored.authorizationStatus)},
        {"badge", stored.badge},
        {"delivered", std::move(delivered)},
    };
    // Creating the folder and serializing are inside the try too, so their exceptions are logged
    // like a failed write.
    try {
        std::filesystem::create_directories(folder_);
        AtomicFile::replace(folder_, fileName, json::serialize(file));
    } catch (const std::exception& error) {
        logger_.error("notifications file not written error=" + escapedForLog(error.what()));
    }
}

} // namespace platform::notifications
