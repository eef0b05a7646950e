#pragma once

#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/Foundation/Json.h"

#include <optional>
#include <string>

namespace platform::cloudkit {

// The user info of a push, as JSON:
//
//   {
//     "aps": {                                   // what the device shows
//       "content-available": 1,                  // when the subscription asks for it
//       "alert": {"title": "...",                // query subscriptions with an alert
//                 "loc-key": "%1$@",
//                 "loc-args": ["value of the first argument's field", ...]},
//       "sound": "default"
//     },
//     "ck": {                                    // what the cloud says about it
//       "nid": "<UUID of this push>",
//       "cid": "<container identifier>",
//       "sid": "<subscription identifier>",
//       "type": "database" | "query",
//       "scope": "private" | "shared",
//       "query": {"recordName": "...",           // query pushes only: the created record,
//                 "zoneName": "...",             // its zone as the subscriber's private
//                 "ownerName": "__defaultOwner__", // database names it
//                 "reason": "created"}
//     }
//   }
//
// A loc-arg of a field that is missing or not text is the empty text.
struct CloudNotification {
    SubscriptionType notificationType = SubscriptionType::database;
    std::string notificationID;
    std::string containerIdentifier;
    std::string subscriptionID;
    DatabaseScope databaseScope = DatabaseScope::privateDatabase;
    // Query pushes: the record that was created.
    std::optional<RecordID> recordID;
    std::optional<std::string> alertTitle;
    std::optional<std::string> alertLocalizationKey;
    std::vector<std::string> alertLocalizationArgs;
    std::optional<std::string> soundName;
    bool contentAvailable = false;

    // None for user info that is not a push of the cloud.
    static std::optional<CloudNotification> fromUserInfo(const json::Json& userInfo);
    json::Json userInfo() const;

    bool operator==(const CloudNotification&) const = default;
};

} // namespace platform::cloudkit
