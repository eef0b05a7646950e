/*
 * Checks the notification center from three sides: what it returns, what the recording presenter
 * and delegate saw, and what a second center opened on the same folder reads back. The fixture
 * puts the actor in manual mode, so work queued on it waits for runUntilIdle. An add without
 * permission delivers nothing, so tests that expect a delivery request authorization or set the
 * status first. Tables that need untouched permission for each case build their own centers in a
 * folder of their own.
 */
#include "Platform/Notifications/UserNotificationCenter.h"

#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Platform/Notifications/RecordingPresenter.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::notifications;
using platform::notifications::test_support::RecordingDelegate;
using platform::notifications::test_support::RecordingPresenter;

namespace {

NotificationRequest request(const std::string& identifier, const std::string& body = "body",
                            std::optional<int> badge = std::nullopt) {
    NotificationRequest made;
    made.identifier = identifier;
    made.content.title = "Title";
    made.content.body = body;
    made.content.badge = badge;
    return made;
}

std::vector<std::string> identifiers(const std::vector<DeliveredNotification>& delivered) {
    std::vector<std::string> names;
    for (const auto& notification : delivered)
        names.push_back(notification.request.identifier);
    return names;
}

// Holds one center with a presenter and a delegate attached, on a folder made for the test.
// Members are built in the order declared, and center is made by reopened(), which uses actor and
// data, so those two must stay above it.
class UserNotificationCenterTest : public ::testing::Test {
protected:
    UserNotificationCenterTest() {
        actor.setManualMode(true);
        center->addPresenter(presenter);
        center->setDelegate(delegate);
    }
    // Opens another center on the same folder while the first still lives, so its state shows what
    // was stored, not what the first holds in memory.
    std::unique_ptr<UserNotificationCenter> reopened() const {
        return std::make_unique<UserNotificationCenter>(actor, data.path(), actor.manualClock());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // center opens it.
    void write(const std::string& text) const { std::ofstream(data / NotificationStore::fileName) << text; }

    // Mutable so that the const reopened() can pass it on as a non-const object.
    mutable MainActor actor;
    TemporaryDirectory data;
    std::unique_ptr<UserNotificationCenter> center = reopened();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(UserNotificationCenterTest, TheFirstRequestGrantsUnlessADenialWasStored) {
    struct Case {
        std::optional<NotificationAuthorizationStatus> stored;
        bool granted;
        NotificationAuthorizationStatus after;
    };
    // Only the row with nothing stored ends in a new status. Provisional is granted without being
    // raised to authorized, and ephemeral is refused just as denied is.
    const Case cases[] = {
        {std::nullopt, true, NotificationAuthorizationStatus::authorized},
        {NotificationAuthorizationStatus::denied, false, NotificationAuthorizationStatus::denied},
        {NotificationAuthorizationStatus::provisional, true, NotificationAuthorizationStatus::provisional},
        {NotificationAuthorizationStatus::ephemeral, false, NotificationAuthorizationStatus::ephemeral},
    };
    for (const auto& [stored, granted, after] : cases) {
        TemporaryDirectory folder;
        UserNotificationCenter first(actor, folder.path(), actor.manualClock());
        EXPECT_EQ(first.notificationSettings().authorizationStatus,
                  NotificationAuthorizationStatus::notDetermined);
        if (stored)
            first.setAuthorizationStatus(*stored);
        EXPECT_EQ(first.requestAuthorization({true, true, true}), granted) << int(after);
        // A second center on the folder shows that the status after the request was stored, not
        // merely answered.
        UserNotificationCenter again(actor, folder.path(), actor.manualClock());
        EXPECT_EQ(again.notificationSettings().authorizationStatus, after);
    }
}

TEST_F(UserNotificationCenterTest, ARepeatedIdentifierReplacesAndTheFileKeepsTheHundredNewest) {
    center->requestAuthorization({});
    center->add(request("comment-1", "first"));
    center->add(request("comment-2"));
    // The repeat drops the old entry and goes to the end, so comment-1 now counts as newer than
    // comment-2; the presenter is still told to show it again.
    center->add(request("comment-1", "second"));
    EXPECT_EQ(identifiers(center->deliveredNotifications()),
              (std::vector<std::string>{"comment-2", "comment-1"}));
    EXPECT_EQ(center->deliveredNotifications().back().request.content.body, "second");
    EXPECT_EQ(presenter->lines,
              (std::vector<std::string>{"show comment-1", "show comment-2", "show comment-1"}));

    // These 99 adds join the two entries already there, making 101, one more than is kept. The
    // front entry, comment-2, has to go.
    for (int index = 3; index <= 101; ++index)
        center->add(request("comment-" + std::to_string(index)));
    const auto kept = reopened()->deliveredNotifications();
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front().request.identifier, "comment-1") << "comment-2 was the oldest";
    EXPECT_EQ(kept, center->deliveredNotifications());
}

TEST_F(UserNotificationCenterTest, NothingShowsWithoutPermissionAndAFailedAddLosesOnlyItself) {
    // Added while the status is still undetermined, this one is dropped like the denied one below;
    // neither turns up once permission is given.
    center->add(request("before-authorization"));
    center->setAuthorizationStatus(NotificationAuthorizationStatus::denied);
    center->add(request("denied"));
    EXPECT_TRUE(center->deliveredNotifications().empty());

    center->setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    // Returning nullopt lets the add go on; a returned error is what add throws, and the loop
    // below catches it.
    center->setAddFailure([](const NotificationRequest& request) -> std::optional<NotificationCenterError> {
        if (request.identifier != "second")
            return std::nullopt;
        return NotificationCenterError(NotificationCenterErrorCode::notificationsNotAllowed, "refused");
    });
    for (const char* name : {"first", "second", "third"}) {
        // The try sits inside the loop so that third is still added after second has thrown.
        try {
            center->add(request(name));
        } catch (const NotificationCenterError& error) {
            EXPECT_EQ(std::string(name), "second");
            EXPECT_EQ(error.code(), NotificationCenterErrorCode::notificationsNotAllowed);
        }
    }
    EXPECT_EQ(identifiers(center->deliveredNotifications()), (std::vector<std::string>{"first", "third"}));
}

TEST_F(UserNotificationCenterTest, InFrontTheDelegatesOptionsDecideBehindEverythingShows) {
    struct Case {
        const char* name;
        bool active;
        NotificationPresentationOptions options;
        std::vector<std::string> lines;
        int badge;
    };
    // With the scene active the delegate's options filter the request: without the fourth flag the
    // badge of 4 is not applied, and with no flags nothing is shown. In the last row the options
    // are empty too, but the delegate is not asked, so both lines appear.
    const Case cases[] = {
        {"banner, list, sound", true, {true, true, true, false}, {"show id"}, 0},
        {"banner, list, sound, badge", true, {true, true, true, true}, {"show id", "badge 4"}, 4},
        {"nothing", true, {}, {}, 0},
        {"behind", false, {}, {"show id", "badge 4"}, 4},
    };
    for (const auto& [name, active, options, lines, badge] : cases) {
        TemporaryDirectory folder;
        UserNotificationCenter scene(actor, folder.path(), actor.manualClock());
        auto seen = std::make_shared<RecordingPresenter>();
        auto answering = std::make_shared<RecordingDelegate>();
        answering->options = options;
        scene.addPresenter(seen);
        scene.setDelegate(answering);
        scene.requestAuthorization({});
        scene.setSceneActive(active);
        scene.add(request("id", "body", 4));
        EXPECT_EQ(seen->lines, lines) << name;
        EXPECT_EQ(scene.badgeCount(), badge) << name;
        EXPECT_EQ(answering->presented.size(), active ? 1u : 0u) << name;
    }
}

TEST_F(UserNotificationCenterTest, AResponseReachesTheDelegateOnTheMainActorAndACloseRemovesTheEntry) {
    center->requestAuthorization({});
    center->add(request("invite-resp-7-accepted"));
    EXPECT_FALSE(center->respond("unknown"));
    EXPECT_TRUE(center->respond("invite-resp-7-accepted"));
    // respond has already returned true, but the delegate hears of it only when the manual actor
    // runs its queue.
    EXPECT_TRUE(delegate->responses.empty());
    actor.runUntilIdle();
    EXPECT_EQ(delegate->responses, std::vector<std::string>{"invite-resp-7-accepted default"});

    EXPECT_FALSE(center->close("unknown"));
    EXPECT_TRUE(center->close("invite-resp-7-accepted"));
    actor.runUntilIdle();
    EXPECT_TRUE(center->deliveredNotifications().empty());
    EXPECT_TRUE(reopened()->deliveredNotifications().empty());
    EXPECT_EQ(presenter->lines.back(), "withdraw invite-resp-7-accepted");

    // A negative count reads back as 0.
    center->setBadgeCount(-3);
    EXPECT_EQ(reopened()->badgeCount(), 0);
}

TEST_F(UserNotificationCenterTest, PartnerTextsAreKeptAsTheyCame) {
    center->requestAuthorization({});
    // The first six escaped bytes are two valid three-byte characters, while 0xFF can never occur
    // in UTF-8. Memory keeps that byte as it came; the file gets U+FFFD, the bytes EF BF BD, in
    // its place.
    const std::string body = "<b>Tom & Jerry</b> \xE4\xBD\xA0\xE5\xA5\xBD \xFF";
    center->add(request("comment-1", body));
    EXPECT_EQ(center->deliveredNotifications().at(0).request.content.body, body);
    EXPECT_EQ(reopened()->deliveredNotifications().at(0).request.content.body,
              "<b>Tom & Jerry</b> \xE4\xBD\xA0\xE5\xA5\xBD \xEF\xBF\xBD")
        << "the file holds UTF-8 only";
}

TEST_F(UserNotificationCenterTest, ADamagedFileIsSetAsideAndTheCentreStartsFresh) {
    // Broken syntax, a wrong top-level type, an unaccepted status, a badge given as text and an
    // entry with a numeric identifier. The last two carry status 2, yet notDetermined is expected:
    // nothing is salvaged from a file that fails in one part.
    const char* damaged[] = {
        "{not json",
        "[]",
        R"({"authorizationStatus": 9, "badge": 0, "delivered": []})",
        R"({"authorizationStatus": 2, "badge": "3", "delivered": []})",
        R"({"authorizationStatus": 2, "badge": 0, "delivered": [{"identifier": 5}]})",
    };
    for (const char* text : damaged) {
        write(text);
        const auto fresh = reopened();
        EXPECT_EQ(fresh->notificationSettings().authorizationStatus,
                  NotificationAuthorizationStatus::notDetermined)
            << text;
        EXPECT_FALSE(std::filesystem::exists(data / NotificationStore::fileName)) << text;
        // Every pass expects its own text here, so setting a file aside must replace the one left
        // by the pass before.
        std::ifstream aside(data / (std::string(NotificationStore::fileName) + ".damaged"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), text);
    }
}

} // namespace
