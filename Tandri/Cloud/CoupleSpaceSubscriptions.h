#pragma once

#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/App/PartnerNudgeKind.h"

#include <string>

namespace tandri {

// The subscriptions a device keeps in its own databases. Their identifiers
// never change, so saving one again at each launch replaces it in place.
inline constexpr const char* privateDatabaseSubscriptionID = "brellum-database-subscription";
inline constexpr const char* sharedDatabaseSubscriptionID = "brellum-shared-database-subscription";
inline constexpr const char* commentAlertSubscriptionID = "brellum-comment-alert-subscription";

// "brellum-nudge-" + the kind's raw value + "-subscription".
std::string nudgeSubscriptionID(PartnerNudgeKind kind);

// A silent push on any change, so the device syncs.
platform::cloudkit::CloudSubscription makeDatabaseSubscription(const std::string& subscriptionID);

// An alert whose body is the new comment's "body", for comments in the zone
// by anyone but the member, in practice the partner on the user's events.
platform::cloudkit::CloudSubscription makeCommentAlertSubscription(const std::string& currentMemberID,
                                                                   const std::string& title,
                                                                   const platform::cloudkit::ZoneID& zoneID);

// An alert whose body is the new nudge's "text", for nudges of the kind in the zone.
platform::cloudkit::CloudSubscription makeNudgeSubscription(PartnerNudgeKind kind, const std::string& title,
                                                            const platform::cloudkit::ZoneID& zoneID);

} // namespace tandri
