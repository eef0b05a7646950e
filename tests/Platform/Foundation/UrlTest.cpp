/*
 * Checks two ways of reading a URL: parse, which keeps the text as given, and parseWebAddress,
 * which accepts fewer forms and yields a serialized one. Both return an empty optional for text
 * they refuse.
 */
#include "Platform/Foundation/Url.h"

#include "tests/Platform/Foundation/WebAddressCases.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using platform::Url;

TEST(UrlTest, ParsesAbsoluteUrlsWithSchemeAndHost) {
    const struct {
        // A std::string with an explicit length lets the last case carry a NUL and the byte after
        // it, 16 bytes in all.
        std::string text;
        std::optional<std::pair<std::string, std::string>> schemeAndHost;
    } cases[] = {
        {"https://tandri.app/mac/latest.json", std::pair{"https", "tandri.app"}},
        {"HTTPS://GITHUB.COM/a", std::pair{"https", "GITHUB.COM"}},
        {"https://github.com@evil.example/", std::pair{"https", "evil.example"}},
        {"https://github.com./x", std::pair{"https", "github.com."}},
        {"https://127.0.0.1:8443/x?y#z", std::pair{"https", "127.0.0.1"}},
        {"https://%67ithub.com/x", std::nullopt},
        {"https://user%40x@github.com/x", std::pair{"https", "github.com"}},
        {"relative/path", std::nullopt},
        {"/mac/latest.json", std::nullopt},
        {"https://", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://git hub.com/", std::nullopt},
        {"", std::nullopt},
        {std::string("https://a.app/\0x", 16), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.text);
        ASSERT_EQ(url.has_value(), c.schemeAndHost.has_value()) << c.text;
        if (!url)
            continue;
        EXPECT_EQ(url->scheme, c.schemeAndHost->first) << c.text;
        EXPECT_EQ(url->host, c.schemeAndHost->second) << c.text;
        EXPECT_EQ(url->absoluteString, c.text);
    }
    EXPECT_NE(Url::parse("https://a.app/x"), Url::parse("https://A.app/x"));
}

TEST(UrlTest, AWebAddressIsOnlyTakenInTheFormEveryParserReadsAlike) {
    for (const auto& c : webaddresscases::cases()) {
        const auto url = Url::parseWebAddress(c.text);
        // An empty serialized form in the shared table marks an address that must be refused.
        ASSERT_EQ(url.has_value(), !c.serialized.empty()) << c.text;
        if (!url)
            continue;
        EXPECT_EQ(url->absoluteString, c.serialized) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        // The serialized form must parse back to an equal Url, so a second pass changes nothing.
        EXPECT_EQ(Url::parseWebAddress(url->absoluteString), url) << c.text;
    }
}
