/*
 * Runs the delivery step of a sync against a notification centre and a model store on disk, both
 * kept in a temporary folder. A test puts records into the context, sets the time of the last
 * pass, calls deliver with the start of a run and reads what the centre then shows. Delivery plans
 * what is newer than the stored time, posts it through the scheduler and moves the stored time to
 * the start of the run. That time is the only thing that keeps a later pass from planning the same
 * record again, so most tests check it along with the posts.
 */
#include "Tandri/App/NotificationDelivery.h"

#include "Platform/CloudKit/CloudNotification.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Notifications/RemoteNotificationSource.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "Platform/Sqlite/Connection.h"
#include "Tandri/App/UserNotificationScheduler.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Sync/SeenPushRecordNames.h"
#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Tandri/App/ActivityModels.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace test_support;
using namespace platform::notifications;

// Counts the reads of what is on screen, which a plan without pushed kinds skips.
class CountingScheduler final : public LocalNotificationScheduling {
public:
    // Wraps a UserNotificationScheduler instead of replacing it, so what the tests find in the
    // centre has gone through that class.
    explicit CountingScheduler(UserNotificationCenter& center) : scheduler_(center) {}
    std::unordered_set<std::string> deliveredPushRecordNames() override {
        ++deliveredReads;
        return scheduler_.deliveredPushRecordNames();
    }
    void schedule(const std::vector<PlannedLocalNotification>& plan, AppLanguage language) override {
        scheduler_.schedule(plan, language);
    }
    // Counts a test's own calls too, so a test that reads the names itself cannot expect 0 here.
    int deliveredReads = 0;

private:
    UserNotificationScheduler scheduler_;
};

// A query push names one record, and that name is what ties the push to a comment later. The
// notification id is made from it, so pushes for different records have different ids.
platform::json::Json queryPush(const std::string& recordName) {
    platform::cloudkit::CloudNotification push;
    push.notificationType = platform::cloudkit::SubscriptionType::query;
    push.notificationID = "push-" + recordName;
    push.recordID = platform::cloudkit::RecordID{.recordName = recordName, .zoneID = {}};
    push.alertTitle = "Bo commented";
    return push.userInfo();
}

// Ann's device at the end of a sync: Bo's comments on her event "Run".
class NotificationDeliveryTest : public ::testing::Test {
protected:
    // Permission is granted here, so a test about missing permission has to take it away. The
    // member and the mirrored event make Bo's comments on m-ann count as comments on Ann's event.
    NotificationDeliveryTest() {
        actor.setManualMode(true);
        center.requestAuthorization({.alert = true, .sound = true, .badge = true});
        settings.setCurrentMemberID("_ann");
        context().insert(mirror("m-ann", "_ann", "Run"));
    }

    platform::persistence::ModelContext& context() { return container->mainContext(); }
    // The comment is Bo's and on Ann's event, so a test varies only its time and its names.
    // Without a record name it can be matched only by its id.
    void addComment(std::string id, double createdAt, std::optional<std::string> recordName = std::nullopt) {
        auto made = comment(std::move(id), "m-ann", "_bo", createdAt);
        made->cloudKitRecordName = std::move(recordName);
        context().insert(made);
    }
    // Goes through the push's user info instead of building a request by hand, so the record name
    // has to survive that path to be found again.
    void showPush(const std::string& recordName) {
        center.presentRemoteNotification(*RemoteNotificationSource::alertRequest(queryPush(recordName)));
    }
    // Takes the time the run began, not the time it ended, so that records written while it was
    // running are still new to the next pass.
    void deliver(double runStart) { delivery.deliverLocalNotifications(context(), settings, at(runStart)); }
    // What the centre shows that this device posted, oldest first.
    std::vector<std::string> posted() const {
        std::vector<std::string> identifiers;
        for (const auto& shown : center.deliveredNotifications())
            if (!shown.isPush())
                identifiers.push_back(shown.request.identifier);
        return identifiers;
    }

    // Members are built in this order, and later ones use earlier ones: the centre needs the actor
    // and the folder, the delivery needs the scheduler, and the container needs storeFile. They
    // are destroyed in reverse, so the folder outlasts everything that was given its path.
    platform::MainActor actor;
    TemporaryDirectory data;
    UserNotificationCenter center{actor, data.path(), actor.manualClock()};
    CountingScheduler scheduler{center};
    NotificationDelivery delivery{scheduler};
    std::shared_ptr<platform::ManualClock> clock = actor.manualClock();
    // The language is fixed to English because the tests compare titles and bodies as English
    // text.
    platform::DeviceEnvironment device{clock, "en_US", {"en-US"}, platform::TimeZone::gmt()};
    SettingsStore settings{std::make_shared<platform::UserDefaults>(data.path() / "defaults.json"), device};
    // On disk, so that a test can break the store under it.
    std::filesystem::path storeFile = data.path() / "default.store";
    std::shared_ptr<platform::persistence::ModelContainer> container =
        std::make_shared<platform::persistence::ModelContainer>(
            modelSchema(), platform::persistence::ModelConfiguration{false, storeFile});
};

// Without a stored time, old records cannot be told from new ones, so a new device does not
// announce its whole history. The pass only stores 100, from which the next one counts.
TEST_F(NotificationDeliveryTest, TheFirstPassPostsNothingAndStartsTheWindow) {
    addComment("c1", 50);

    deliver(100);

    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(settings.lastNotifiedAt().get(), at(100));
}

TEST_F(NotificationDeliveryTest, NewCommentsArePostedWithTheirTextsAndTheDefaultSound) {
    settings.setLastNotifiedAt(at(100));
    addComment("c1", 150);

    deliver(200);

    const auto shown = center.deliveredNotifications();
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(shown.size(), 1u);
    const auto& content = shown.front().request.content;
    EXPECT_EQ(shown.front().request.identifier, "comment-c1");
    EXPECT_EQ(content.title, "New comment");
    EXPECT_EQ(content.body, "Run: See you there");
    EXPECT_TRUE(content.sound);
    EXPECT_EQ(content.badge, std::nullopt);
    EXPECT_EQ(shown.front().request.trigger, NotificationTrigger::none);
    EXPECT_EQ(settings.lastNotifiedAt().get(), at(200));
}

TEST_F(NotificationDeliveryTest, PartnerTextsReachTheCentreAsTheyCame) {
    // Repairing and escaping are the desktop delivery's; the registry keeps the original.
    settings.setLastNotifiedAt(at(100));
    // Both texts are broken UTF-8 on purpose: \xC3 starts a sequence that is not finished, and
    // \xFF occurs in no valid text.
    context().insert(mirror("m-bad", "_ann", "<i>Run</i> \xC3"));
    context().insert(comment("c1", "m-bad", "_bo", 150, "a & b \xFF <b>"));

    deliver(200);

    const auto shown = center.deliveredNotifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().request.content.body, "<i>Run</i> \xC3: a & b \xFF <b>");
}

// Both comments are new. c1 is left out because its push is still on screen, while c2 is posted
// because no push names rec-c2. The name comes from the screen and is not written to the stored
// list of seen names.
TEST_F(NotificationDeliveryTest, APushStillShownIsNotRepeatedNorRemembered) {
    settings.setLastNotifiedAt(at(100));
    addComment("c1", 150, "rec-c1");
    addComment("c2", 160, "rec-c2");
    showPush("rec-c1");
    // Neither a local notification nor a database push names a record.
    center.add({.identifier = "comment-old", .content = {.title = "New comment"}});
    platform::cloudkit::CloudNotification databasePush;
    databasePush.notificationID = "db";
    databasePush.alertTitle = "changed";
    center.presentRemoteNotification(*RemoteNotificationSource::alertRequest(databasePush.userInfo()));

    // Checked before the delivery, so that a wrong list of posts below can be told from a wrong
    // read of the screen.
    EXPECT_EQ(scheduler.deliveredPushRecordNames(), (std::unordered_set<std::string>{"rec-c1"}));
    deliver(200);

    EXPECT_EQ(posted(), (std::vector<std::string>{"comment-old", "comment-c2"}));
    EXPECT_TRUE(settings.seenPushRecordNames().get().empty());
}

// Requests are not matched against push names, so what is on screen could not change this plan.
// The post shows that the pass did run.
TEST_F(NotificationDeliveryTest, APlanOfHistoryRequestsOnlyDoesNotReadTheCentre) {
    settings.setLastNotifiedAt(at(100));
    context().insert(request({.createdAt = 150}));

    deliver(200);

    EXPECT_EQ(scheduler.deliveredReads, 0);
    EXPECT_EQ(posted(), std::vector<std::string>{"access-resp-req-1"});
}

// The window moves although nothing was shown, so permission given later does not bring these
// comments back.
TEST_F(NotificationDeliveryTest, WithoutPermissionNothingIsPostedAndTheWindowStillMoves) {
    for (const auto status :
         {NotificationAuthorizationStatus::denied, NotificationAuthorizationStatus::notDetermined,
          NotificationAuthorizationStatus::ephemeral}) {
        center.setAuthorizationStatus(status);
        // Set back in each round, since the round before moved it to 200 and a comment made at 150
        // would then be old and prove nothing.
        settings.setLastNotifiedAt(at(100));
        addComment("c-" + std::to_string(static_cast<int>(status)), 150);

        deliver(200);

        EXPECT_TRUE(posted().empty()) << static_cast<int>(status);
        EXPECT_EQ(settings.lastNotifiedAt().get(), at(200));
    }
}

// c2 is refused, and c3 comes after it in time, so its post shows that the scheduler goes on. The
// window moves to 200 all the same, so a later pass finds c2, made at 160, old and does not try it
// again.
TEST_F(NotificationDeliveryTest, ARefusedAddLosesOnlyThatNotification) {
    settings.setLastNotifiedAt(at(100));
    addComment("c1", 150);
    addComment("c2", 160);
    addComment("c3", 170);
    center.setAddFailure([](const NotificationRequest& request) -> std::optional<NotificationCenterError> {
        if (request.identifier == "comment-c2")
            return NotificationCenterError(NotificationCenterErrorCode::notificationsNotAllowed, "refused");
        return std::nullopt;
    });

    deliver(200);

    EXPECT_EQ(posted(), (std::vector<std::string>{"comment-c1", "comment-c3"}));
    EXPECT_EQ(settings.lastNotifiedAt().get(), at(200));
}

// The window has no upper end, so the pass of 200 already posts the comment made at 210. It stores
// 200, which leaves 210 new for the pass of 300. Both posts have the identifier comment-c1, so the
// centre keeps one.
TEST_F(NotificationDeliveryTest, ARecordPlannedByTwoPassesKeepsOneNotification) {
    settings.setLastNotifiedAt(at(100));
    // Written after the sync started, before its step ran: both passes see it.
    addComment("c1", 210);

    deliver(200);
    deliver(300);

    EXPECT_EQ(posted(), std::vector<std::string>{"comment-c1"});
    EXPECT_EQ(settings.lastNotifiedAt().get(), at(300));
}

TEST_F(NotificationDeliveryTest, ThePushOfTheOldestOfTwoHundredAndOneNamesIsForgotten) {
    std::vector<std::string> seen;
    // Indexes 0 to 200 make 201 names, one more than the list keeps. The first, rec-0, drops out,
    // so c0 is posted although its push was seen once, while rec-1 and rec-200 still hide their
    // comments.
    for (int index = 0; index <= 200; ++index)
        seen = appendingSeenPushRecordName("rec-" + std::to_string(index), std::move(seen));
    settings.setSeenPushRecordNames(seen);
    settings.setLastNotifiedAt(at(100));
    addComment("c0", 150, "rec-0");
    addComment("c1", 160, "rec-1");
    addComment("c200", 170, "rec-200");

    deliver(200);

    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(posted(), std::vector<std::string>{"comment-c0"});
}

// c1 is new and could be posted, but a failed read must not pass for an empty list. The pass posts
// nothing and leaves 100 stored, so c1 is still new to the next one.
TEST_F(NotificationDeliveryTest, AFailedReadLeavesTheWindowForTheNextPass) {
    settings.setLastNotifiedAt(at(100));
    addComment("c1", 150);
    // Saved first, so that the comment is in the file before a second connection changes it.
    context().save();
    platform::sqlite::Connection(storeFile.string()).execute("DROP TABLE \"CalendarAccessRequest\"");

    deliver(200);

    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(settings.lastNotifiedAt().get(), at(100));
}

} // namespace
} // namespace tandri
