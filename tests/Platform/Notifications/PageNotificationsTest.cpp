#include "Platform/Notifications/PageNotifications.h"

#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Platform/Notifications/RecordingPresenter.h"
#include "tests/Platform/UI/WebHostFixture.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform;
using namespace platform::notifications;

namespace {

class PageNotificationsTest : public webhostfixture::WebHostTest {
protected:
    PageNotificationsTest() {
        center.requestAuthorization({});
        center.setDelegate(delegate);
        center.add(request("comment-0", "shown before the page"));
        center.setBadgeCount(2);
        page = PageNotifications::attach(*host, center);
    }
    static NotificationRequest request(const std::string& identifier, const std::string& body) {
        NotificationRequest made;
        made.identifier = identifier;
        made.content.title = "Anna";
        made.content.body = body;
        return made;
    }
    int answer(const std::string& path, const std::string& identifier) {
        const auto result =
            client->Post(withToken(path).c_str(), R"({"id": ")" + identifier + R"("})", "application/json");
        return result ? result->status : -1;
    }

    TemporaryDirectory data;
    UserNotificationCenter center{actor, data.path(), Clock::system()};
    std::shared_ptr<test_support::RecordingDelegate> delegate =
        std::make_shared<test_support::RecordingDelegate>();
    std::shared_ptr<PageNotifications> page;
};

TEST(PageNotificationsTitleTest, TheBadgeShowsBeforeTheAppsName) {
    EXPECT_EQ(PageNotifications::titleWithBadge(0), "Tandri");
    EXPECT_EQ(PageNotifications::titleWithBadge(5), "(5) Tandri");
}

TEST_F(PageNotificationsTest, ThePageListsTheCentresNotificationsAndShowsTheBadgeInItsTitle) {
    settle();
    center.add(request("comment-1", "<i>new</i>"));
    center.setBadgeCount(5);
    const std::string frame = latestFrame();
    EXPECT_NE(frame.find(R"("title":"(5) Tandri")"), std::string::npos);
    EXPECT_NE(frame.find(R"({"id":"comment-0","title":"Anna","body":"shown before the page")"),
              std::string::npos);
    EXPECT_NE(frame.find(R"({"id":"comment-1","title":"Anna","body":"<i>new</i>")"), std::string::npos);
}

TEST_F(PageNotificationsTest, AClickInThePageIsTheResponseAndACloseRemovesTheEntry) {
    settle();
    EXPECT_EQ(answer("/notice/open", "comment-0"), 204);
    EXPECT_EQ(answer("/notice/open", "comment-9"), 404);
    EXPECT_EQ(answer("/notice/close", "comment-9"), 404);
    EXPECT_EQ(answer("/notice/close", "comment-0"), 204);
    settle();
    EXPECT_EQ(delegate->responses, std::vector<std::string>{"comment-0 default"});
    EXPECT_TRUE(center.deliveredNotifications().empty());
    EXPECT_EQ(latestFrame().find("comment-0"), std::string::npos) << "the page still lists a closed one";
}

} // namespace
