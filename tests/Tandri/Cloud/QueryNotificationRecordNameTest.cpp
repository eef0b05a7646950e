/*
 * Runs queryNotificationRecordName over a table of push payloads and checks that it returns the
 * record name for a query push carrying a record and nothing for the other shapes.
 */
#include "Tandri/Cloud/QueryNotificationRecordName.h"

#include "Platform/CloudKit/CloudNotification.h"
#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using platform::json::Json;

// Goes through userInfo() so that these payloads have the layout the platform code itself
// produces.
Json cloudPush(cloudkit::SubscriptionType type, std::optional<cloudkit::RecordID> recordID) {
    cloudkit::CloudNotification notification;
    notification.notificationType = type;
    notification.subscriptionID = "brellum-nudge-invitation-subscription";
    notification.recordID = std::move(recordID);
    return notification.userInfo();
}

TEST(QueryNotificationRecordNameTest, OnlyAQueryPushWithARecordNamesOne) {
    const cloudkit::RecordID nudge{"nudge:invitation:inv-1", {"CoupleSpace"}};
    // The payloads written by hand cover what cloudPush() does not build: a recordName without
    // "ck" around it, a "ck" of another type, an array holding "ck" as an element, and a default
    // Json value. For these the function must return nullopt, not throw.
    struct Case {
        const char* what;
        Json userInfo;
        std::optional<std::string> recordName;
    } cases[] = {
        {"query push", cloudPush(cloudkit::SubscriptionType::query, nudge), "nudge:invitation:inv-1"},
        {"query push without a record", cloudPush(cloudkit::SubscriptionType::query, std::nullopt),
         std::nullopt},
        {"database push", cloudPush(cloudkit::SubscriptionType::database, std::nullopt), std::nullopt},
        {"local notification", Json{{"aps", {{"alert", "Dinner"}}}, {"recordName", "x"}}, std::nullopt},
        {"unknown push type", Json{{"ck", {{"type", "zone"}, {"scope", "private"}}}}, std::nullopt},
        {"not an object", Json::array({"ck"}), std::nullopt},
        {"nothing", Json(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queryNotificationRecordName(c.userInfo), c.recordName) << c.what;
}

} // namespace
} // namespace tandri
