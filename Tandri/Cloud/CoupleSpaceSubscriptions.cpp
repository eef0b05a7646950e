/*
 * Builds the subscriptions that make a device hear of changes: a silent one for a whole database,
 * and visible alerts for comments and nudges in one zone. The functions here just return values;
 * saving them is left to the caller. Both alerts share one notification layout and differ in
 * record type, filter and the field shown.
 */
#include "Tandri/Cloud/CoupleSpaceSubscriptions.h"

#include "Platform/CloudKit/Query.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/PartnerNudgeRecord.h"

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

// "%1$@" makes the alert body the value of the one field named.
cloudkit::NotificationInfo alertShowingField(const std::string& title, std::string field) {
    return {.title = title,
            .alertLocalizationKey = "%1$@",
            .alertLocalizationArgs = {std::move(field)},
            .soundName = "default"};
}

} // namespace

std::string nudgeSubscriptionID(PartnerNudgeKind kind) {
    // The kind is part of the identifier, so each kind has a subscription of its own and saving
    // one does not replace another.
    return "brellum-nudge-" + std::string(rawValue(kind)) + "-subscription";
}

cloudkit::CloudSubscription makeDatabaseSubscription(const std::string& subscriptionID) {
    return cloudkit::CloudSubscription::database(subscriptionID, {.shouldSendContentAvailable = true});
}

cloudkit::CloudSubscription makeCommentAlertSubscription(const std::string& currentMemberID,
                                                         const std::string& title,
                                                         const cloudkit::ZoneID& zoneID) {
    return cloudkit::CloudSubscription::query(
        commentAlertSubscriptionID, eventCommentRecordType,
        cloudkit::QueryPredicate::notEquals("authorMemberID", currentMemberID), zoneID,
        alertShowingField(title, "body"));
}

cloudkit::CloudSubscription makeNudgeSubscription(PartnerNudgeKind kind, const std::string& title,
                                                  const cloudkit::ZoneID& zoneID) {
    // The filter compares the record's "kind" text with the same raw value that the identifier
    // holds, so a changed raw value affects both.
    return cloudkit::CloudSubscription::query(
        nudgeSubscriptionID(kind), partnerNudgeRecordType,
        cloudkit::QueryPredicate::equals("kind", std::string(rawValue(kind))), zoneID,
        alertShowingField(title, "text"));
}

} // namespace tandri
