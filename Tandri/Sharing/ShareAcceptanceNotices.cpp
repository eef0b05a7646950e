/*
 * Reads the text values that share acceptance notices carry in their user info. Both readers share
 * one lookup that reports a missing key as none, so only the owner ID needs a further step, which
 * turns a blank into none too.
 */
#include "Tandri/Sharing/ShareAcceptanceNotices.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TextRules.h"

namespace tandri {

namespace {

std::optional<std::string> userInfoValue(const platform::Notification& notification, const char* key) {
    const auto found = notification.userInfo.find(key);
    if (found == notification.userInfo.end())
        return std::nullopt;
    return found->second;
}

} // namespace

std::optional<std::string> shareAcceptanceOwnerID(const platform::Notification& notification) {
    return platform::text::trimmedOrNil(userInfoValue(notification, ShareAcceptanceNotices::ownerIDKey));
}

std::optional<std::string> shareAcceptanceFailureMessage(const platform::Notification& notification) {
    return userInfoValue(notification, ShareAcceptanceNotices::messageKey);
}

} // namespace tandri
