/*
 * Checks how share URLs are minted, read back and masked. Minting and reading take a
 * CloudConfiguration, while masking works on the text alone.
 */
#include "Platform/CloudKit/Server/ShareURL.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform::cloudkit;

TEST(ShareURLTest, MintedURLsAreUnguessableAndOnTheConfiguredHost) {
    CloudConfiguration configuration;
    std::set<std::string> tokens;
    for (int i = 0; i < 50; ++i) {
        const auto minted = ShareURL::mint(configuration);
        EXPECT_EQ(minted.url, "https://www.icloud.com/share/" + minted.token);
        EXPECT_EQ(minted.token.size(), 32u);
        EXPECT_EQ(minted.token.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The set drops duplicates, so 50 entries after 50 rounds mean that no token came twice.
        tokens.insert(minted.token);
    }
    EXPECT_EQ(tokens.size(), 50u);
    configuration.mintsRegionShareURLs = true;
    EXPECT_TRUE(ShareURL::mint(configuration).url.starts_with("https://www.icloud.com.cn/share/"));
}

// Both hosts are accepted here under one default configuration. Scheme and host match in either
// letter case but the path does not, so "/Share/" gives no token. A query or fragment is cut off,
// while an empty token or further path segments give nullopt.
TEST(ShareURLTest, TokensAreReadOnlyFromShareURLsOnTheTwoHosts) {
    const CloudConfiguration configuration;
    struct Case {
        const char* url;
        std::optional<std::string> token;
    } cases[] = {
        {"https://www.icloud.com/share/0abc", "0abc"},
        {"HTTPS://WWW.ICLOUD.COM/share/0abc#Tandri", "0abc"},
        {"https://www.icloud.com.cn/share/0abc?x=1", "0abc"},
        {"http://www.icloud.com/share/0abc", std::nullopt},
        {"https://evil.example/share/0abc", std::nullopt},
        {"https://www.icloud.com.evil.example/share/0abc", std::nullopt},
        {"https://www.icloud.com/Share/0abc", std::nullopt},
        {"https://www.icloud.com/share/", std::nullopt},
        {"https://www.icloud.com/share/0abc/../x", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareURL::token(configuration, c.url), c.token) << c.url;
}

TEST(ShareURLTest, MaskedURLsKeepOnlyTheStartOfTheToken) {
    EXPECT_EQ(ShareURL::masked("https://www.icloud.com/share/0123456789abcdef0123456789abcdef"),
              "https://www.icloud.com/share/0123****");
    // A token shorter than four characters is kept whole before the stars, so "01" becomes
    // "01****".
    EXPECT_EQ(ShareURL::masked("https://www.icloud.com/share/01"), "https://www.icloud.com/share/01****");
    EXPECT_EQ(ShareURL::masked("missing"), "missing");
}
