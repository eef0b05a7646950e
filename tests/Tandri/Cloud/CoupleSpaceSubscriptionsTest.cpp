/*
 * Checks which pushes each partner's phone receives when records change in the shared zone. The
 * fixture sets up a shared cloud and two phones, each running the real service with its
 * subscriptions; tests then save records as the partner or from the owner's second device and read
 * the pushes that arrived. Query subscriptions give visible alerts for comments and nudges, while
 * database subscriptions give silent pushes for changes in the zone. Reading pushes also removes
 * them, so each look shows only what came since the last one.
 */
#include "Tandri/Cloud/CoupleSpaceSubscriptions.h"

#include "CoupleCloud.h"
#include "Platform/CloudKit/CloudNotification.h"
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/Timer.h"
#include "Tandri/App/PartnerNudge.h"
#include "Tandri/App/PartnerNudgeKind.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitZoneReadiness.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/PartnerNudgeRecord.h"
#include "Tandri/Cloud/QueryNotificationRecordName.h"
#include "Tandri/Model/EventComment.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudNotification;
using test_support::CoupleCloud;

const std::map<PartnerNudgeKind, std::string> nudgeTitles{
    {PartnerNudgeKind::invitationReceived, "New invitation"},
    {PartnerNudgeKind::invitationAccepted, "Invitation accepted"},
    {PartnerNudgeKind::invitationDeclined, "Invitation declined"},
};

// One user's phone with the app's cloud service, subscribed as at launch.
struct Phone {
    // Copies the container, so the phone acts as the same user and device as the one passed in. A
    // save made through that device therefore counts as the phone's own.
    Phone(const cloudkit::Container& device, const std::string& memberID)
        : container(std::make_shared<cloudkit::Container>(device)),
          service(container, caches.path() / "ZoneChanges", clock, timer,
                  std::make_shared<CloudKitZoneReadiness>()) {
        service.configureDatabaseSubscriptions();
        service.configureCommentAlertSubscription(memberID, "New comment");
        service.configureNudgeSubscriptions(nudgeTitles);
        // Throws away whatever arrived during setup, so that a test counts only the pushes its own
        // saves cause.
        container->takePushNotifications();
    }

    // Each push with the record name that the push handling reads from it.
    std::vector<std::pair<CloudNotification, std::optional<std::string>>> pushes() {
        // Takes the pending pushes off the container; a second call without a new save in between
        // returns none.
        std::vector<std::pair<CloudNotification, std::optional<std::string>>> received;
        for (const auto& userInfo : container->takePushNotifications()) {
            const auto notification = CloudNotification::fromUserInfo(userInfo);
            // A push that cannot be parsed fails the test but is left out of the result, so the
            // remaining ones are still checked.
            EXPECT_TRUE(notification) << userInfo.dump();
            if (notification)
                received.emplace_back(*notification, queryNotificationRecordName(userInfo));
        }
        return received;
    }
    // Keeps the pushes of query subscriptions only. The database pushes taken in the same call are
    // dropped, so a test cannot ask for both from the same save.
    std::vector<CloudNotification> alerts() {
        std::vector<CloudNotification> alerts;
        for (auto& [notification, recordName] : pushes()) {
            if (notification.notificationType != cloudkit::SubscriptionType::query)
                continue;
            // The record name read from the raw payload has to agree with the one in the parsed
            // notification, since these are two separate ways of reading the same push.
            EXPECT_TRUE(notification.recordID && recordName == notification.recordID->recordName)
                << notification.subscriptionID;
            alerts.push_back(notification);
        }
        return alerts;
    }

    // The clock, timer and cache folder stand before the service because its constructor uses
    // them, and members are initialised in declaration order. They also outlive it on destruction.
    std::shared_ptr<platform::ManualClock> clock =
        std::make_shared<platform::ManualClock>(platform::Date{780000000});
    platform::ManualTimer timer;
    TemporaryDirectory caches;
    std::shared_ptr<cloudkit::Container> container;
    CloudKitCoupleSpaceService service;
};

class CoupleSpaceSubscriptionsTest : public ::testing::Test {
protected:
    // Goes through the partner's shared database, so the record must carry the partner's view of
    // the zone.
    void partnerSaves(cloudkit::Record record) {
        CoupleCloud::saveAndFetch(couple.partnerDevice.sharedCloudDatabase(), std::move(record));
    }
    // The owner's other device, which the owner's phone hears like any writer.
    void ownerTabletSaves(cloudkit::Record record) {
        // The same account under a different device ID. Saved from the owner's phone itself, the
        // change would not test what that phone hears from others.
        auto tablet = couple.cloud.container(
            "iCloud.app.tandri.Tandri", {.userRecordName = CoupleCloud::owner, .deviceID = "owner-tablet"});
        CoupleCloud::saveAndFetch(tablet.privateCloudDatabase(), std::move(record));
    }
    // Only the ID, author and body vary between tests; the remaining fields are fixed because no
    // expectation here depends on them.
    static EventComment comment(const std::string& id, const std::string& author, const std::string& body) {
        return EventComment{.id = id,
                            .eventMirrorID = "key-1",
                            .authorMemberID = author,
                            .body = body,
                            .createdAt = platform::Date{100},
                            .editedAt = std::nullopt,
                            .deletedAt = std::nullopt,
                            .isRead = false,
                            .cloudKitRecordName = std::nullopt};
    }

    // Has to come before the phones, which are built from its devices and subscribe to a zone that
    // is already shared.
    CoupleCloud couple;
    Phone ownerPhone{couple.ownerDevice, CoupleCloud::owner};
    Phone partnerPhone{couple.partnerDevice, CoupleCloud::partner};
};

TEST_F(CoupleSpaceSubscriptionsTest, APartnersCommentAlertsTheOwnerWithItsBodyAndTheOwnersOwnDoesNot) {
    partnerSaves(makeEventCommentRecord(comment("c-partner", CoupleCloud::partner, "Count me in"),
                                        CoupleCloud::partnerViewOfZone(), CoupleCloud::partnerViewOfRootID(),
                                        std::nullopt));
    // Comes from the tablet, whose changes do reach the phone as silent pushes, so the missing
    // alert is due to the author and not to the device.
    ownerTabletSaves(makeEventCommentRecord(comment("c-own", CoupleCloud::owner, "Bring wine"),
                                            CoupleCloud::ownZone(), CoupleCloud::ownRootID(), std::nullopt));

    const auto alerts = ownerPhone.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].subscriptionID, "brellum-comment-alert-subscription");
    // The comment was saved under the partner's view of the zone, with "_owner" as the zone's
    // owner, but the owner's phone gets it under the owner's own view.
    EXPECT_EQ(alerts[0].recordID, (cloudkit::RecordID{"c-partner", CoupleCloud::ownZone()}));
    EXPECT_EQ(alerts[0].alertTitle, "New comment");
    // The localisation key is a bare placeholder filled by the first argument, so the alert shows
    // the comment's body unchanged.
    EXPECT_EQ(alerts[0].alertLocalizationKey, "%1$@");
    EXPECT_EQ(alerts[0].alertLocalizationArgs, std::vector<std::string>{"Count me in"});
    EXPECT_EQ(alerts[0].soundName, "default");
    EXPECT_FALSE(alerts[0].contentAvailable);
}

TEST_F(CoupleSpaceSubscriptionsTest, ANudgeAlertsItsRecipientWithItsTextUnderItsKindsTitle) {
    // Runs over all nudge kinds, so a new kind without an entry in nudgeTitles fails at the lookup
    // below.
    for (const auto kind : allCases<PartnerNudgeKind>()) {
        const PartnerNudge nudge{kind, "invitation-7", "Dinner at eight"};
        partnerSaves(makePartnerNudgeRecord(nudge, CoupleCloud::partnerViewOfZone(),
                                            CoupleCloud::partnerViewOfRootID()));

        // Each round takes its alerts away, so exactly one is expected every time although the
        // saves add up. The record name depends on the kind as well as the invitation, which the
        // check below relies on.
        const auto alerts = ownerPhone.alerts();
        ASSERT_EQ(alerts.size(), 1u) << rawValue(kind);
        EXPECT_EQ(alerts[0].subscriptionID, nudgeSubscriptionID(kind));
        EXPECT_EQ(alerts[0].recordID->recordName, PartnerNudge::recordName(kind, "invitation-7"));
        EXPECT_EQ(alerts[0].alertTitle, nudgeTitles.at(kind));
        EXPECT_EQ(alerts[0].alertLocalizationArgs, std::vector<std::string>{"Dinner at eight"});
        EXPECT_TRUE(partnerPhone.alerts().empty()) << "the sender is not alerted";
    }
}

TEST_F(CoupleSpaceSubscriptionsTest, AnyChangeOfTheSharedZonePushesBothPhonesSilently) {
    partnerSaves(makeEventCommentRecord(comment("c-partner", CoupleCloud::partner, "Count me in"),
                                        CoupleCloud::partnerViewOfZone(), CoupleCloud::partnerViewOfRootID(),
                                        std::nullopt));
    // A plain mirror record, for which neither phone has an alert subscription; only the database
    // subscription can report it.
    ownerTabletSaves(cloudkit::Record("EventMirror", {"mirror-1", CoupleCloud::ownZone()}));

    // Collects the scopes of the silent pushes in order of arrival and checks on the way that none
    // carries a title or a record name.
    const auto silentPushes = [](Phone& phone) {
        std::vector<cloudkit::DatabaseScope> scopes;
        for (const auto& [notification, recordName] : phone.pushes()) {
            if (notification.notificationType != cloudkit::SubscriptionType::database)
                continue;
            EXPECT_TRUE(notification.contentAvailable);
            EXPECT_FALSE(notification.alertTitle);
            EXPECT_FALSE(recordName) << "a database push names no record";
            scopes.push_back(notification.databaseScope);
        }
        return scopes;
    };
    using cloudkit::DatabaseScope;
    // Neither save came from the owner's phone, so it hears both, in its private database. The
    // partner's phone wrote the comment itself and hears one push, in its shared database.
    EXPECT_EQ(silentPushes(ownerPhone),
              (std::vector<DatabaseScope>{DatabaseScope::privateDatabase, DatabaseScope::privateDatabase}));
    EXPECT_EQ(silentPushes(partnerPhone), std::vector<DatabaseScope>{DatabaseScope::sharedDatabase});
}

} // namespace
} // namespace tandri
