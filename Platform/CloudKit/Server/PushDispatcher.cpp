/*
 * Turns one zone change into queued pushes. The owner's private-database subscriptions come first:
 * a database subscription gives one notification for the whole change, the other types one for
 * each created record that matches. Then come the shared-database subscriptions of the zone's
 * members and of users who just joined or left. Each notification is serialized to JSON and queued
 * through the call's store for the receiving user's devices.
 */
#include "Platform/CloudKit/Server/PushDispatcher.h"

#include "Platform/CloudKit/CloudNotification.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <set>

namespace platform::cloudkit {

namespace {
CloudNotification notificationFor(const ServerCall& call, const CloudSubscription& subscription,
                                  DatabaseScope scope) {
    CloudNotification notification;
    notification.notificationType = subscription.type;
    notification.notificationID = makeUuidString();
    notification.containerIdentifier = call.container;
    notification.subscriptionID = subscription.subscriptionID;
    notification.databaseScope = scope;
    const auto& info = subscription.notificationInfo;
    notification.alertTitle = info.title;
    notification.alertLocalizationKey = info.alertLocalizationKey;
    notification.soundName = info.soundName;
    notification.contentAvailable = info.shouldSendContentAvailable;
    return notification;
}

bool queryFires(const CloudSubscription& subscription, const ZoneKey& zone, const Record& record) {
    // Comparing names is enough, since zoneChanged fetched the subscriptions by this zone's owner
    // and container. A subscription without a zone covers every zone.
    if (subscription.zoneID && subscription.zoneID->zoneName != zone.zoneName)
        return false;
    return record.recordType() == subscription.recordType && subscription.predicate.matches(record);
}
} // namespace

void PushDispatcher::zoneChanged(const ZoneChangeNotice& notice) {
    const ZoneKey& zone = notice.zone;
    for (const auto& subscription :
         call_.store.subscriptions(zone.container, zone.owner, DatabaseScope::privateDatabase)) {
        if (subscription.type == SubscriptionType::database) {
            pushToDevices(
                zone.owner,
                json::serialize(
                    notificationFor(call_, subscription, DatabaseScope::privateDatabase).userInfo()));
            continue;
        }
        for (const Record* created : notice.createdRecords) {
            const Record& record = *created;
            if (!queryFires(subscription, zone, record))
                continue;
            auto notification = notificationFor(call_, subscription, DatabaseScope::privateDatabase);
            // The push goes to the owner, so the zone carries currentUserDefaultName in place of
            // the owner's user record name.
            notification.recordID =
                RecordID{record.recordID().recordName, ZoneID{zone.zoneName, currentUserDefaultName}};
            // A key without a text value still adds an empty string, so the arguments after it
            // keep their positions in the alert.
            for (const auto& key : subscription.notificationInfo.alertLocalizationArgs)
                notification.alertLocalizationArgs.push_back(record.text(key).value_or(""));
            pushToDevices(zone.owner, json::serialize(notification.userInfo()));
        }
    }

    // A set, so a user who joined in this change and is already listed as a member is handled
    // once.
    std::set<std::string> sharedUsers(notice.joinedOrLeftUsers.begin(), notice.joinedOrLeftUsers.end());
    for (const auto& member : call_.store.zoneMembers(zone))
        sharedUsers.insert(member.userRecordName);
    // The owner was served above through the private database.
    sharedUsers.erase(zone.owner);
    for (const auto& user : sharedUsers)
        for (const auto& subscription :
             call_.store.subscriptions(zone.container, user, DatabaseScope::sharedDatabase))
            if (subscription.type == SubscriptionType::database)
                pushToDevices(
                    user,
                    json::serialize(
                        notificationFor(call_, subscription, DatabaseScope::sharedDatabase).userInfo()));
}

void PushDispatcher::pushToDevices(const std::string& user, const std::string& payload) {
    for (const auto& device : call_.store.devices(user))
        if (device != call_.deviceID)
            call_.store.enqueuePush(device, call_.container, payload);
}

} // namespace platform::cloudkit
