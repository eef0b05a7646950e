/*
 * Saves, deletes and lists one user's subscriptions in one database, taking the container, user,
 * scope and store from the server call. A modification first checks its whole input and only then
 * changes the store, so a rejected request has written nothing. Zones are stored under their real
 * owner and translated back for the caller on listing. The call is held by reference and must
 * outlive the writer.
 */
#include "Platform/CloudKit/Server/SubscriptionWriter.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/Server/RecordForms.h"

#include <algorithm>
#include <set>

namespace platform::cloudkit {

void SubscriptionWriter::modify(const std::vector<CloudSubscription>& saving,
                                const std::vector<std::string>& deleting) {
    const auto invalid = [](const std::string& text) {
        return CloudError(CloudErrorCode::invalidArguments, text);
    };
    std::set<std::string> seen;
    std::vector<CloudSubscription> stored;
    // Taken by value because the zone may be rewritten below, while the caller's list stays as it
    // was.
    for (auto subscription : saving) {
        if (subscription.subscriptionID.empty())
            throw invalid("A subscription needs an identifier.");
        if (!seen.insert(subscription.subscriptionID).second)
            throw invalid("A subscription appears more than once in one modification.");
        if (subscription.type == SubscriptionType::query) {
            if (call_.scope != DatabaseScope::privateDatabase)
                throw invalid("Query subscriptions belong to the private database.");
            if (subscription.recordType.empty())
                throw invalid("A query subscription needs a record type.");
            if (subscription.zoneID) {
                const auto zone = RecordForms::storedZone(call_, *subscription.zoneID);
                if (!zone)
                    throw invalid("A query subscription watches one of the user's own zones.");
                // Keeps the name and owner of the zone that was found, not the ID as the caller
                // spelled it, so that the stored form can serve as a zone key in all().
                subscription.zoneID = ZoneID{zone->zoneName, zone->owner};
            }
        }
        stored.push_back(std::move(subscription));
    }
    const auto existing = call_.store.subscriptions(call_.container, call_.user, call_.scope);
    for (const auto& subscriptionID : deleting) {
        // The set still holds the identifiers being saved, so saving "a" and deleting "a" in one
        // call is refused, just like deleting "a" twice.
        if (!seen.insert(subscriptionID).second)
            throw invalid("A subscription appears more than once in one modification.");
        const bool known =
            std::any_of(existing.begin(), existing.end(), [&](const CloudSubscription& subscription) {
                return subscription.subscriptionID == subscriptionID;
            });
        if (!known)
            throw CloudError(CloudErrorCode::unknownItem, "The subscription does not exist.");
    }
    // Nothing is written before this point; moving a check below it would let a failing request
    // leave some changes behind in the transaction.
    for (const auto& subscription : stored)
        call_.store.putSubscription(call_.container, call_.user, call_.scope, subscription);
    for (const auto& subscriptionID : deleting)
        call_.store.removeSubscription(call_.container, call_.user, call_.scope, subscriptionID);
}

std::vector<CloudSubscription> SubscriptionWriter::all() {
    auto subscriptions = call_.store.subscriptions(call_.container, call_.user, call_.scope);
    // Rewrites the fetched copies only. Stored owner and name, joined with the container, form the
    // key from which the ID to return is made; subscriptions without a zone pass through
    // unchanged.
    for (auto& subscription : subscriptions)
        if (subscription.zoneID)
            subscription.zoneID =
                RecordForms::visibleZoneID(call_, ZoneKey{call_.container, subscription.zoneID->ownerName,
                                                          subscription.zoneID->zoneName});
    return subscriptions;
}

} // namespace platform::cloudkit
