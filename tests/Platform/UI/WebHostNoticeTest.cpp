/*
 * Checks that notices set on a web host travel in its event frames, and that clicks on them come
 * back to the app over HTTP. The fixture installs an open and a close handler that record what
 * they are called with and accept one id, so a test can compare the HTTP status with what the app
 * heard. The recorded lines are shared between the handlers and the test body, under a mutex.
 */
#include "tests/Platform/UI/WebHostFixture.h"

#include <mutex>
#include <string>
#include <vector>

using namespace platform::ui;
using webhostfixture::WebHostTest;

namespace {

class WebHostNoticeTest : public WebHostTest {
protected:
    WebHostNoticeTest() {
        host->setNoticeHandlers({[this](const std::string& id) { return heard("open " + id); },
                                 [this](const std::string& id) { return heard("close " + id); }});
    }
    // The result decides the HTTP status: true for comment-1 gives 204, false gives 404. The line
    // is recorded before that choice, so a refused id is in the list too.
    bool heard(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        return line.ends_with(" comment-1");
    }
    // -1 stands for no answer at all, so a dropped connection fails the comparison of statuses
    // instead of dereferencing an empty result.
    int answer(const std::string& path, const std::string& body) {
        const auto result = client->Post(path.c_str(), body, "application/json");
        return result ? result->status : -1;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(WebHostNoticeTest, TheTitleAndTheNoticesTravelWithEveryTreeAsText) {
    settle();
    host->setDocumentTitle("(5) Tandri");
    host->showNotice({"comment-1", "Anna", "<b>hi</b> & \"you\""});
    host->showNotice({"comment-2", "Anna", "second"});
    // Showing an id again replaces its notice. Serials count the calls: comment-1 got 1, comment-2
    // got 2 and this one gets 3, the serial the frame must carry.
    host->showNotice({"comment-1", "Anna", "again"});
    host->removeNotice("comment-2");
    const std::string frame = latestFrame();
    EXPECT_NE(frame.find("taps 0"), std::string::npos) << "the tree went missing";
    EXPECT_NE(
        frame.find(
            R"("title":"(5) Tandri","notices":[{"id":"comment-1","title":"Anna","body":"again","serial":3}])"),
        std::string::npos)
        << frame.substr(frame.find("\"tree\""));

    // The first body with markup was replaced by "again", so a new notice is needed to see that
    // markup goes out unchanged, with only the quotes escaped for JSON.
    host->showNotice({"comment-3", "Bo", "<b>hi</b> & \"you\""});
    EXPECT_NE(latestFrame().find(R"("body":"<b>hi</b> & \"you\"")"), std::string::npos);

    const auto page = client->Get(withToken("/").c_str());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<title>(5) Tandri</title>"), std::string::npos);
    EXPECT_NE(page->body.find("<div id=\"notices\"></div>"), std::string::npos);
}

TEST_F(WebHostNoticeTest, AClickOrACloseReachesTheAppBehindTheTokenAndAnUnknownOneIs404) {
    struct Case {
        std::string path;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {withToken("/notice/open"), R"({"id": "comment-1"})", 204},
        {withToken("/notice/close"), R"({"id": "comment-1"})", 204},
        {withToken("/notice/open"), R"({"id": "comment-9"})", 404},
        {withToken("/notice/open"), R"({"identifier": "comment-1"})", 400},
        {withToken("/notice/close"), "not json", 400},
        {"/notice/open", R"({"id": "comment-1"})", 403},
        {"/notice/open?token=wrong", R"({"id": "comment-1"})", 403},
    };
    for (const auto& [path, body, status] : cases)
        EXPECT_EQ(answer(path, body), status) << path << " " << body;
    std::lock_guard lock(mutex);
    // Three of the seven requests get this far, since a 400 or a 403 is decided before a handler
    // runs.
    EXPECT_EQ(lines, (std::vector<std::string>{"open comment-1", "close comment-1", "open comment-9"}));
}

} // namespace
