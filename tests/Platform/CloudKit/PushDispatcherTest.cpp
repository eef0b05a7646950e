/*
 * Checks which devices get a push for a change, what the push carries and who may collect it, once
 * for each backend of the typed suite. A test subscribes one device, changes records from another
 * and then drains the queues. Draining empties a queue, so many tests drain once before the change
 * they measure, and the counts that follow depend on that order. The fixture gives Alice a phone,
 * a mac and a zone, and Bob a way into that zone through a share.
 */
#include "CloudTestSupport.h"
#include "Platform/CloudKit/CloudNotification.h"

using namespace cloudtest;

template <class Backend> class PushContract : public CloudContract<Backend> {
protected:
    // Alice's zone is there before any test subscribes or shares; the helpers below rely on it.
    void SetUp() override {
        alice = this->addUser("alice");
        bob = this->addUser("bob");
        saveZone(phone().privateCloudDatabase(), zone);
    }
    Container phone() { return this->device(alice, "alice-phone"); }
    Container mac() { return this->device(alice, "alice-mac"); }
    // The same zone as the zone member, named with Alice's user name as owner, which is how Bob's
    // devices must address it.
    ZoneID aliceZone() const { return ZoneID{"CoupleSpace", alice}; }

    // Takes what is queued for the device, so a second call returns only what came in between. A
    // payload that does not parse fails the test and is left out of the result.
    std::vector<CloudNotification> pushes(Container device) {
        std::vector<CloudNotification> notifications;
        for (const auto& userInfo : device.takePushNotifications()) {
            auto notification = CloudNotification::fromUserInfo(userInfo);
            EXPECT_TRUE(notification) << userInfo.dump();
            if (notification)
                notifications.push_back(*notification);
        }
        return notifications;
    }
    void subscribeToDatabase(Database database, const std::string& subscriptionID) {
        NotificationInfo silent;
        // No title, text or sound is set, so the push only wakes the app.
        silent.shouldSendContentAvailable = true;
        database.modifySubscriptions({CloudSubscription::database(subscriptionID, silent)}, {});
    }
    // Alice's zone root, shared as a link share that Bob accepted.
    void shareWithBob() {
        Record root = makeRecord("CoupleSpace", "couple-space-root", zone);
        Record share = Record::makeShare(root);
        // Whoever has the link may join and write, so Bob need not be added as a participant
        // first.
        share.share().setPublicPermission(ShareParticipantPermission::readWrite);
        const auto result =
            phone().privateCloudDatabase().modifyRecords({root, share}, {}, SavePolicy::changedKeys, true);
        auto bobPhone = this->device(bob);
        // The URL is read from the saved copy of the share that came back in the result, not from
        // the local record.
        const auto metadata = bobPhone.fetchShareMetadata(*saved(result, share.recordID()).share().url());
        // A failed assertion returns from this helper only; the test that called it runs on.
        ASSERT_FALSE(bobPhone.acceptShares({*metadata}).overallError);
    }
    Record comment(const std::string& name, const std::string& author, const ZoneID& inZone) {
        Record record = makeRecord("EventComment", name, inZone);
        record.set("authorMemberID", author);
        record.set("body", "Comment " + name);
        // The parent reference puts the comment under the shared root. A share covers the records
        // below its root, so without it the comment would not belong to what Bob was given.
        record.setParent(Reference{RecordID{"couple-space-root", inZone}});
        return record;
    }

    std::string alice, bob;
    ZoneID zone = ownZone("CoupleSpace");
};
TYPED_TEST_SUITE(PushContract, CloudCallBackends, BackendNames);

TYPED_TEST(PushContract, ADatabaseSubscriptionPushesSilentlyToTheOwnersOtherDevices) {
    this->subscribeToDatabase(this->phone().privateCloudDatabase(), "brellum-database-subscription");
    auto mac = this->mac();
    // Clears the mac's queue, so that the count below is for the one save that follows.
    this->pushes(mac);
    const auto result = this->phone().privateCloudDatabase().modifyRecords(
        {makeRecord("Note", "a", this->zone), makeRecord("Note", "b", this->zone)}, {},
        SavePolicy::changedKeys, false);
    ASSERT_FALSE(result.overallError);

    const auto received = this->pushes(mac);
    // Two records saved in one call make one push: a database subscription reports that something
    // changed, not each record.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].notificationType, SubscriptionType::database);
    EXPECT_EQ(received[0].subscriptionID, "brellum-database-subscription");
    EXPECT_EQ(received[0].databaseScope, DatabaseScope::privateDatabase);
    EXPECT_EQ(received[0].containerIdentifier, containerID);
    EXPECT_TRUE(received[0].contentAvailable);
    EXPECT_FALSE(received[0].alertTitle);
    // A database push names no record; the device has to fetch the changes to learn what they are.
    EXPECT_FALSE(received[0].recordID);
    // The phone made the change itself, so it is not told of it.
    EXPECT_TRUE(this->pushes(this->phone()).empty());
    EXPECT_TRUE(this->pushes(mac).empty());
}

// Follows one share through its life: Bob joins, Alice's mac writes, Bob writes back, and Alice
// deletes the zone. At each step the device that acted hears nothing of its own change, while the
// subscribed devices on the other side do.
TYPED_TEST(PushContract, SharedDatabaseSubscriptionsHearTheZonesOfAcceptedShares) {
    this->subscribeToDatabase(this->phone().privateCloudDatabase(), "brellum-database-subscription");
    auto bobPhone = this->device(this->bob);
    this->subscribeToDatabase(bobPhone.sharedCloudDatabase(), "brellum-shared-database-subscription");
    this->shareWithBob();
    EXPECT_EQ(this->pushes(this->phone()).size(), 1u); // Bob joining; the phone saved the share itself
    EXPECT_TRUE(this->pushes(bobPhone).empty());       // its own acceptance

    saveOne(this->mac().privateCloudDatabase(), makeRecord("Note", "from-mac", this->zone));
    // Bob's subscription names no zone. It was made before the share existed and still covers the
    // zone that he accepted later.
    const auto heard = this->pushes(bobPhone);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].databaseScope, DatabaseScope::sharedDatabase);
    EXPECT_EQ(heard[0].subscriptionID, "brellum-shared-database-subscription");

    saveOne(bobPhone.sharedCloudDatabase(), this->comment("c1", this->bob, this->aliceZone()));
    EXPECT_EQ(this->pushes(this->phone()).size(), 2u); // the mac's note and Bob's comment
    EXPECT_TRUE(this->pushes(bobPhone).empty());

    // Losing the zone is news for the one who lost it.
    this->phone().privateCloudDatabase().modifyRecordZones({}, {this->zone});
    EXPECT_EQ(this->pushes(bobPhone).size(), 1u);
}

// Of the writes after the drain only the first may alert. Comment c1 is new, in the zone and not
// by Alice; c2 has Alice as author, the edit of c1 creates nothing, and c3 lies in another zone.
TYPED_TEST(PushContract, AQuerySubscriptionAlertsWhenAMatchingRecordIsCreated) {
    NotificationInfo alert;
    alert.title = "New comment";
    // The key is a format that shows its first argument as it is, and the argument is the name of
    // a record field. The push carries the value of that field, so "body" arrives as "Comment c1".
    alert.alertLocalizationKey = "%1$@";
    alert.alertLocalizationArgs = {"body"};
    alert.soundName = "default";
    this->phone().privateCloudDatabase().modifySubscriptions(
        {CloudSubscription::query("brellum-comment-alert-subscription", "EventComment",
                                  QueryPredicate::notEquals("authorMemberID", this->alice), this->zone,
                                  alert)},
        {});
    this->shareWithBob();
    auto bobShared = this->device(this->bob).sharedCloudDatabase();
    // Drops whatever the sharing itself queued for the phone.
    this->pushes(this->phone());

    const Record partnerComment = saveOne(bobShared, this->comment("c1", this->bob, this->aliceZone()));
    saveOne(this->mac().privateCloudDatabase(), this->comment("c2", this->alice, this->zone));
    // The edit starts from the copy that the save returned, not from the record as first built.
    Record edited = partnerComment;
    edited.set("body", "edited");
    saveOne(bobShared, edited);
    saveZone(this->phone().privateCloudDatabase(), ownZone("Other"));
    // The mac saves this one although the author field says Bob. The predicate reads the field,
    // not the caller, so only the zone keeps c3 from matching.
    saveOne(this->mac().privateCloudDatabase(), this->comment("c3", this->bob, ownZone("Other")));

    const auto alerts = this->pushes(this->phone());
    ASSERT_EQ(alerts.size(), 1u);
    const auto& push = alerts[0];
    EXPECT_EQ(push.notificationType, SubscriptionType::query);
    EXPECT_EQ(push.subscriptionID, "brellum-comment-alert-subscription");
    // Bob saved c1 in a zone named with Alice's user name; the push to Alice names it as her own
    // zone.
    EXPECT_EQ(push.recordID, (RecordID{"c1", this->zone}));
    EXPECT_EQ(push.alertTitle, "New comment");
    EXPECT_EQ(push.alertLocalizationKey, "%1$@");
    EXPECT_EQ(push.alertLocalizationArgs, std::vector<std::string>{"Comment c1"});
    EXPECT_EQ(push.soundName, "default");
    EXPECT_FALSE(push.contentAvailable);
}

// An identifier stands for one subscription, and a call with one bad entry changes nothing.
TYPED_TEST(PushContract, SubscriptionsAreReplacedByIdentifierAndCheckedWhole) {
    auto database = this->phone().privateCloudDatabase();
    const auto nudge = [&](const std::string& kind, const std::string& title) {
        NotificationInfo info;
        info.title = title;
        return CloudSubscription::query("brellum-nudge-" + kind + "-subscription", "PartnerNudge",
                                        QueryPredicate::equals("kind", kind), this->zone, info);
    };
    database.modifySubscriptions({nudge("invitation", "old"), nudge("invitation-accepted", "b")}, {});
    database.modifySubscriptions({nudge("invitation", "new"), nudge("invitation-declined", "c")}, {});
    const auto all = database.fetchAllSubscriptions();
    // Four subscriptions were saved under three identifiers: the second "invitation" took the
    // place of the first.
    ASSERT_EQ(all.size(), 3u);
    // The list keeps the order of first saving, and a replaced subscription keeps its place.
    // Sorted by name, this one would come last, after "accepted" and "declined".
    EXPECT_EQ(all[0].subscriptionID, "brellum-nudge-invitation-subscription");
    EXPECT_EQ(all[0].notificationInfo.title, "new");
    EXPECT_EQ(all[0].zoneID, this->zone);
    EXPECT_EQ(all[2].subscriptionID, "brellum-nudge-invitation-declined-subscription");

    auto shared = this->phone().sharedCloudDatabase();
    struct Case {
        const char* what;
        std::function<void()> call;
        CloudErrorCode expected;
    } cases[] = {
        {"query subscription in the shared database",
         [&] { shared.modifySubscriptions({nudge("x", "t")}, {}); }, CloudErrorCode::invalidArguments},
        {"without identifier",
         [&] { database.modifySubscriptions({CloudSubscription::database("", {})}, {}); },
         CloudErrorCode::invalidArguments},
        {"twice",
         [&] {
             database.modifySubscriptions({nudge("x", "a"), nudge("x", "b")}, {});
         },
         CloudErrorCode::invalidArguments},
        {"another user's zone",
         [&] {
             database.modifySubscriptions(
                 {CloudSubscription::query("s", "T", {}, ZoneID{"CoupleSpace", this->bob}, {})}, {});
         },
         CloudErrorCode::invalidArguments},
        {"deleting an unknown one",
         [&] { database.modifySubscriptions({nudge("y", "t")}, {"brellum-unknown"}); },
         CloudErrorCode::unknownItem},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownCode(c.call), c.expected) << c.what;
    // Still the three from before: neither "x" nor "y" was stored by a refused call.
    EXPECT_EQ(database.fetchAllSubscriptions().size(), 3u);
    database.modifySubscriptions({}, {"brellum-nudge-invitation-accepted-subscription"});
    EXPECT_EQ(database.fetchAllSubscriptions().size(), 2u);
}

TYPED_TEST(PushContract, EachDeviceDrainsItsOwnQueueForItsContainer) {
    this->subscribeToDatabase(this->phone().privateCloudDatabase(), "db");
    // The same user and device name as the mac, in another container.
    Container otherApp(this->server, "iCloud.other.app", DeviceSession{this->alice, "alice-mac"});
    this->subscribeToDatabase(otherApp.privateCloudDatabase(), "db");
    // The tablet is opened before the save, so the cloud knows of it when the push is handed out.
    auto tablet = this->device(this->alice, "alice-tablet");
    saveOne(this->phone().privateCloudDatabase(), makeRecord("Note", "a", this->zone));
    EXPECT_TRUE(otherApp.takePushNotifications().empty());
    // Until here this test has named the mac only through the other app, yet the push for this
    // container waited for it. The empty queue above and this one belong to the same device, kept
    // apart by container.
    EXPECT_EQ(this->mac().takePushNotifications().size(), 1u);
    EXPECT_EQ(tablet.takePushNotifications().size(), 1u);
    EXPECT_TRUE(tablet.takePushNotifications().empty());
}

// A device name belongs to the user who used it first. Bob is refused when he names Alice's phone,
// and the alert waiting for it, which holds private text, stays in its queue.
TYPED_TEST(PushContract, BreakInAnotherUserNamingADeviceNeitherClaimsNorDrainsIt) {
    NotificationInfo alert;
    alert.alertLocalizationKey = "%1$@";
    alert.alertLocalizationArgs = {"body"};
    this->phone().privateCloudDatabase().modifySubscriptions(
        {CloudSubscription::query("note-alert", "Note", QueryPredicate::matchingAll(), this->zone, alert)},
        {});
    Record note = makeRecord("Note", "private", this->zone);
    note.set("body", "the private text");
    saveOne(this->mac().privateCloudDatabase(), note);

    EXPECT_EQ(thrownCode([&] { this->device(this->bob, "alice-phone"); }), CloudErrorCode::permissionFailure);
    // Goes to the server directly, past the container that refused above, to show that taking
    // pushes checks the owner too.
    EXPECT_EQ(thrownCode([&] {
                  this->server->takePushNotifications(Caller{containerID, this->bob, "alice-phone"},
                                                      CancellationToken::none());
              }),
              CloudErrorCode::permissionFailure);
    // The claim on the device must be read back from the store, not only remembered by the running
    // server.
    this->restartCloud();
    EXPECT_EQ(thrownCode([&] { this->device(this->bob, "alice-phone"); }), CloudErrorCode::permissionFailure);

    // The alert outlived both refusals and the restart.
    const auto alerts = this->pushes(this->phone());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alertLocalizationArgs, std::vector<std::string>{"the private text"});
    EXPECT_TRUE(this->device(this->bob).takePushNotifications().empty());
}
