/*
 * Checks how a CloudNotification turns into a push's user info and is read back from it. One test
 * covers a query push about a record, the other a database push and payloads that must be refused.
 */
#include "Platform/CloudKit/CloudNotification.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::cloudkit;

TEST(CloudNotificationTest, AQueryPushCarriesTheCreatedRecordsName) {
    CloudNotification push;
    push.notificationType = SubscriptionType::query;
    push.notificationID = "N1";
    push.containerIdentifier = "iCloud.app.tandri.Tandri";
    push.subscriptionID = "brellum-nudge-invitation-subscription";
    push.recordID = RecordID{"nudge:invitation:inv-1", ZoneID{"CoupleSpace", currentUserDefaultName}};
    push.alertTitle = "Invitation";
    push.alertLocalizationKey = "%1$@";
    push.alertLocalizationArgs = {"Dinner on Friday"};
    push.soundName = "default";

    const json::Json userInfo = push.userInfo();
    EXPECT_EQ(userInfo["ck"]["query"]["recordName"], "nudge:invitation:inv-1");
    EXPECT_EQ(userInfo["aps"]["alert"]["loc-args"][0], "Dinner on Friday");
    EXPECT_FALSE(userInfo["aps"].contains("content-available"));
    // Goes through serialized text rather than the in-memory value, so the fields set above must
    // survive real JSON encoding.
    EXPECT_EQ(CloudNotification::fromUserInfo(json::parse(json::serialize(userInfo))), push);
}

TEST(CloudNotificationTest, OnlyTheCloudsPushesAreRead) {
    CloudNotification database;
    database.notificationType = SubscriptionType::database;
    database.databaseScope = DatabaseScope::sharedDatabase;
    database.contentAvailable = true;
    const auto read = CloudNotification::fromUserInfo(database.userInfo());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->recordID);
    EXPECT_EQ(read->databaseScope, DatabaseScope::sharedDatabase);
    // The flag is written as the number 1; in the query push above, where it was not set, the key
    // is left out.
    EXPECT_EQ(database.userInfo()["aps"]["content-available"], 1);

    // Refused are a payload without a ck block, a ck block of type "zone", and JSON that is not an
    // object at all.
    for (const char* other :
         {R"({"aps":{"alert":"hi"}})", R"({"ck":{"type":"zone","scope":"private"}})", "[]", "3"})
        EXPECT_FALSE(CloudNotification::fromUserInfo(json::parse(other))) << other;
}
