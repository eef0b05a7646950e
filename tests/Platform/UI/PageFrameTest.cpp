/*
 * Checks what PageFrame publishes as the page's tree and title change. A setTree or setTitle call
 * hands the publisher two things: a function that makes the whole form when called, and a finished
 * string with the change from the frame before. Both forms are server-sent events holding JSON,
 * which the tests unwrap and parse. Where no change can be worked out, the second string equals
 * the whole form.
 */
#include "Platform/UI/PageFrame.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>
#include <vector>

using namespace platform::ui;

namespace {

// The tree's HTML reaches the page exactly, whatever its bytes; what is not
// UTF-8 becomes the replacement character, as the JSON encoder makes it.
TEST(PageFrameTest, AFramesHtmlReadsBackAsItWasGiven) {
    const struct {
        std::string html;
        // Picks the expectation: true compares with the original bytes, so an encoder that altered
        // valid text would be caught; false compares with what the encoder makes of them.
        bool isUtf8;
    } cases[] = {
        {"<div class=\"v\">plain</div>", true},
        {"back\\slash \"quoted\" \n\t\r\x01\x1f"
         " end",
         true},
        {"日程 · café 🎉", true},
        {"bad \xff\xfe"
         " bytes \xe6\x97"
         " cut \xc3",
         false},
        {"", true},
    };
    for (const auto& example : cases) {
        std::string published;
        // A new frame for each case, so no case has a tree before it. The publisher makes the
        // whole form at once, since that is what is checked here.
        PageFrame frame("Tandri",
                        [&published](PageFrame::WholeForm whole, std::string) { published = whole(); });
        frame.setTree("<div id=\"app\">" + example.html + "</div>", std::nullopt, 3);
        ASSERT_TRUE(published.starts_with("data: ") && published.ends_with("\n\n")) << published;
        // Drops the 6 characters of "data: " and the 2 line breaks at the end, 8 in total, leaving
        // the JSON.
        const auto message = platform::json::parse(published.substr(6, published.size() - 8));
        // Sends the bad bytes through the encoder and back to learn how many replacement
        // characters they become, so the test does not fix that number itself.
        const std::string replaced =
            platform::json::parse(platform::json::serialize(platform::json::OrderedJson(example.html)))
                .get<std::string>();
        EXPECT_EQ(message.at("html").get<std::string>(),
                  "<div id=\"app\">" + (example.isUtf8 ? example.html : replaced) + "</div>")
            << example.html;
        EXPECT_EQ(message.at("applied").get<int>(), 3);
        EXPECT_EQ(message.at("title").get<std::string>(), "Tandri");
    }
}

// A stream that took the frame before gets only what changed; one that opens or skipped a frame gets the
// whole tree, and so does every stream where the tree cannot be changed by place.
TEST(PageFrameTest, ATreeGoesOutWholeAndAsItsChangeFromTheTreeBefore) {
    std::string whole, change;
    PageFrame frame("Tandri", [&](PageFrame::WholeForm wholeForm, std::string changeForm) {
        whole = wholeForm();
        change = std::move(changeForm);
    });
    const auto read = [](const std::string& published) {
        return platform::json::parse(published.substr(6, published.size() - 8));
    };
    // The style element travels in a field of its own, so the html field must come out without it.
    const std::string tokens = "<style id=\"tokens\">:root{--c:0 0 0;}</style>";
    frame.setTree("<div id=\"app\">" + tokens + "<span>a</span></div>", std::nullopt, 1);
    EXPECT_EQ(change, whole) << "the first tree has none before it";
    EXPECT_EQ(read(whole).at("html"), "<div id=\"app\"><span>a</span></div>");
    EXPECT_EQ(read(whole).at("tokens"), ":root{--c:0 0 0;}");

    frame.setTree("<div id=\"app\">" + tokens + "<span>b</span></div>", "L0.1", 2);
    EXPECT_EQ(read(whole).at("html"), "<div id=\"app\"><span>b</span></div>");
    const auto changed = read(change);
    EXPECT_FALSE(changed.contains("html"));
    EXPECT_FALSE(changed.contains("tokens")) << "the tokens are the same";
    // Child 0 of the app element gets the inner HTML "b". The span is child 0 because the style
    // element is not counted; with it, the span would be child 1.
    EXPECT_EQ(changed.at("change"), platform::json::parse(R"({"d":[[0,{"h":"b"}]]})"));
    // Both forms give the same tree value, so a stream ends at the same one whichever form it
    // took.
    EXPECT_EQ(changed.at("tree"), read(whole).at("tree"));
    EXPECT_EQ(changed.at("focused"), "L0.1");
    EXPECT_EQ(changed.at("applied"), 2);

    frame.setTitle("Tandri (1)");
    EXPECT_FALSE(read(change).contains("change")) << "the tree did not change";
    EXPECT_EQ(read(change).at("title"), "Tandri (1)");
    EXPECT_TRUE(read(whole).contains("html"));

    frame.setTree("<div id=\"app\"><button><button></button></button></div>", std::nullopt, 3);
    EXPECT_EQ(change, whole) << "a tree the browser would build otherwise";
    // A change needs two exact trees, so one inexact tree costs two whole frames: its own and the
    // next.
    frame.setTree("<div id=\"app\"><span>c</span></div>", std::nullopt, 3);
    EXPECT_EQ(change, whole) << "nor can the tree after it be reached by place";
}

// The whole form is made when a stream asks for it, which may be after newer trees came: it shows its own.
TEST(PageFrameTest, AWholeFormMadeLateShowsItsOwnFrame) {
    std::vector<PageFrame::WholeForm> forms;
    PageFrame frame("Tandri",
                    [&](PageFrame::WholeForm whole, std::string) { forms.push_back(std::move(whole)); });
    frame.setTree("<div id=\"app\"><span>a</span></div>", std::nullopt, 1);
    frame.setTree("<div id=\"app\"><span>b</span></div>", "L0.1", 2);
    frame.setTitle("Tandri (1)");
    frame.setTree("<div id=\"app\"><span>c</span></div>", std::nullopt, 3);
    // Four calls gave four forms; constructing the frame published nothing. Index 0 is tree a, 1
    // is tree b, 2 the new title and 3 tree c.
    ASSERT_EQ(forms.size(), 4u);
    const auto read = [](const std::string& published) {
        return platform::json::parse(published.substr(6, published.size() - 8));
    };
    // The forms are called after the last tree was set and out of order, so one that read the
    // frame's present state would show c here.
    const auto second = read(forms[1]());
    EXPECT_EQ(second.at("html"), "<div id=\"app\"><span>b</span></div>");
    EXPECT_EQ(second.at("focused"), "L0.1");
    EXPECT_EQ(second.at("applied"), 2);
    EXPECT_EQ(second.at("title"), "Tandri");
    const auto third = read(forms[2]());
    EXPECT_EQ(third.at("html"), "<div id=\"app\"><span>b</span></div>") << "a title changes no tree";
    EXPECT_EQ(third.at("title"), "Tandri (1)");
    EXPECT_EQ(read(forms[0]()).at("html"), "<div id=\"app\"><span>a</span></div>");
}

} // namespace
