#pragma once

#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/ZoneID.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// What a push of a subscription shows. The alert body is the localization key
// with each "%N$@" replaced by the value of the N-th argument's field.
struct NotificationInfo {
    std::optional<std::string> title;
    std::optional<std::string> alertLocalizationKey;
    std::vector<std::string> alertLocalizationArgs;
    std::optional<std::string> soundName;
    bool shouldSendContentAvailable = false;

    bool operator==(const NotificationInfo&) const = default;
};

enum class SubscriptionType { database, query };

// A database subscription pushes on any change in its database; a query
// subscription (private database only) pushes when a record of its type that
// matches its predicate is created in its zone, by anyone. Saving under an
// identifier the database already holds replaces that subscription.
struct CloudSubscription {
    std::string subscriptionID;
    SubscriptionType type = SubscriptionType::database;
    std::string recordType;
    QueryPredicate predicate;
    std::optional<ZoneID> zoneID;
    NotificationInfo notificationInfo;

    static CloudSubscription database(std::string subscriptionID, NotificationInfo info) {
        return {std::move(subscriptionID), SubscriptionType::database, {}, {}, std::nullopt, std::move(info)};
    }
    static CloudSubscription query(std::string subscriptionID, std::string recordType,
                                   QueryPredicate predicate, std::optional<ZoneID> zoneID,
                                   NotificationInfo info) {
        return {std::move(subscriptionID), SubscriptionType::query, std::move(recordType),
                std::move(predicate),      std::move(zoneID),       std::move(info)};
    }

    bool operator==(const CloudSubscription&) const = default;
};

} // namespace platform::cloudkit
