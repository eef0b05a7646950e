#include "Platform/UI/PageFrame.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// The tree's HTML reaches the page exactly, whatever its bytes; what is not
// UTF-8 becomes the replacement character, as the JSON encoder makes it.
TEST(PageFrameTest, AFramesHtmlReadsBackAsItWasGiven) {
    const struct {
        std::string html;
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
        PageFrame frame("Tandri",
                        [&published](std::string whole, std::string) { published = std::move(whole); });
        frame.setTree("<div id=\"app\">" + example.html + "</div>", std::nullopt, 3);
        ASSERT_TRUE(published.starts_with("data: ") && published.ends_with("\n\n")) << published;
        const auto message = platform::json::parse(published.substr(6, published.size() - 8));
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

} // namespace
