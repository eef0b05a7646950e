/*
 * Finds an iCloud share link in pasted text and sorts the text into empty, without a link, or
 * found; a second group of tests turns errors from opening a link into the failures a person is
 * told about. The link tests start with letters built around URLs minted by a local cloud, then go
 * through tables of near misses and very large or malformed text. The failure tests use errors
 * made by hand and one thrown by the local cloud itself.
 */
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"

#include "Platform/CloudKit/LocalCloud.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/AppStorePage.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <gtest/gtest.h>
#include <system_error>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using ShareInvitationLinkPolicy::Failure;
using ShareInvitationLinkPolicy::firstShareLink;
using ShareInvitationLinkPolicy::InputState;
using ShareInvitationLinkPolicy::inputState;

// Serves as the expected value where no share link is found and, in the last test, as a missing
// text.
const std::optional<std::string> none;
// The token mixes digits, both letter cases and an underscore, so a search that stopped at the
// underscore or changed the case would fail the comparison.
const std::string link = "https://www.icloud.com/share/0aB3cD_efGh";

// Ties the search to the letters the app really writes: two regions, two languages and two kinds
// of link make eight letters, and each must give back exactly the URL that was minted.
TEST(ShareInvitationLinkPolicyTest, InviteLettersInBothLanguagesYieldTheLinkTheCloudMinted) {
    for (const bool mintsRegionShareURLs : {false, true}) {
        auto cloud = cloudkit::LocalCloud::inMemory({.mintsRegionShareURLs = mintsRegionShareURLs});
        const cloudtest::SharingPartner alice(cloud, "_alice");
        const std::string& prefix = mintsRegionShareURLs ? ShareInvitationLinkPolicy::chinaShareLinkPrefix
                                                         : ShareInvitationLinkPolicy::globalShareLinkPrefix;
        ASSERT_TRUE(alice.url.starts_with(prefix)) << alice.url;
        for (const auto language : {AppLanguage::english, AppLanguage::chinese}) {
            for (const bool isReturnLink : {false, true}) {
                // The letter also carries the App Store address, so the search has to pass over a
                // web link that is not a share link.
                const std::string letter = KovaltStrings{language}.invitationShareMessage(
                    appStorePageURL(), alice.url, isReturnLink);
                EXPECT_EQ(firstShareLink(letter), alice.url) << letter;
                EXPECT_EQ(inputState(letter), InputState::found(alice.url)) << letter;
            }
        }
        const std::string chineseLetter =
            KovaltStrings{AppLanguage::chinese}.invitationShareMessage(appStorePageURL(), alice.url, false);
        // In Chinese the store address comes first; taking the first web link of whatever kind
        // would return the wrong one.
        EXPECT_LT(chineseLetter.find(appStorePageURL()), chineseLetter.find(alice.url));
        // A full-width colon stands directly before the link, so the start of a link cannot depend
        // on a space.
        EXPECT_NE(chineseLetter.find("：" + alice.url), std::string::npos);
    }
}

TEST(ShareInvitationLinkPolicyTest, TakesTheFirstShareLinkAsWritten) {
    struct Case {
        const char* name;
        std::string text;
        // The exact piece of the text, capitals, query and fragment included. In the row with one
        // link inside another, the outer link is refused and the search still finds the inner one.
        std::optional<std::string> expected;
    } cases[] = {
        {"words around the link", "Hi!\n" + link + "\nSee you soon", link},
        {"another web link first", "https://example.com/share/x then " + link, link},
        {"two share links", link + " https://www.icloud.com/share/second", link},
        {"the China host", "https://www.icloud.com.cn/share/abc", "https://www.icloud.com.cn/share/abc"},
        {"capitals in scheme and host", "HTTPS://WWW.iCloud.COM/share/abc",
         "HTTPS://WWW.iCloud.COM/share/abc"},
        {"a subdomain", "https://beta.www.icloud.com/share/abc", "https://beta.www.icloud.com/share/abc"},
        {"user info and port", "https://me@www.icloud.com:443/share/abc",
         "https://me@www.icloud.com:443/share/abc"},
        {"straight after CJK, ended by CJK", "链接：" + link + "。谢谢", link},
        {"trailing punctuation and brackets", "(\"" + link + "\").", link},
        {"angle brackets", "<" + link + ">", link},
        {"query and fragment kept", link + "?x=1#top", link + "?x=1#top"},
        {"inside another link", "https://example.com/?next=" + link, link},
        {"plain http", "http://www.icloud.com/share/abc", none},
        {"a host with the name as its suffix", "https://evilwww.icloud.com/share/abc", none},
        {"the host followed by another domain", "https://www.icloud.com.example.org/share/abc", none},
        {"the host only in the user info", "https://www.icloud.com@example.org/share/abc", none},
        {"the host only in the user info, with a port", "https://www.icloud.com:1@example.org/share/abc",
         none},
        {"another path", "https://www.icloud.com/photos/abc", none},
        {"the path in other letter case", "https://www.icloud.com/Share/abc", none},
        {"a longer first path segment", "https://www.icloud.com/shared/abc", none},
        {"no path", "https://www.icloud.com", none},
        {"the path only in the query", "https://www.icloud.com?/share/abc", none},
        {"no host", "https:///share/abc", none},
        {"scheme only", "https://", none},
        {"a space inside", "https://www.icloud.com /share/abc", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstShareLink(c.text), c.expected) << c.name;
}

TEST(ShareInvitationLinkPolicyTest, InputStateTellsBlankTextFromTextWithoutALink) {
    // Blank covers more than ASCII: the second row holds a no-break space and an ideographic
    // space. A plain http link is text without a link, not empty text.
    struct Case {
        std::string text;
        InputState expected;
    } cases[] = {
        {"", InputState::empty()},
        {" \n\t\u00a0\u3000", InputState::empty()},
        {"Hello there", InputState::noLink()},
        {"\n\n  " + link + "  \n\n", InputState::found(link)},
        {"http://www.icloud.com/share/abc", InputState::noLink()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inputState(c.text), c.expected) << "'" << c.text << "'";
}

// Checks that huge or broken input still gives the right answer. Several rows are built so that a
// search starting over for each candidate would take time growing with the square of the length.
TEST(ShareInvitationLinkPolicyTest, HostilePastedTextEndsWithoutHarm) {
    const std::string megabyte(1 << 20, 'a');
    std::string thousandLinks;
    // Near misses: the host is right and only the path is wrong, so each one must be examined up
    // to its path.
    for (int i = 0; i < 1000; ++i)
        thousandLinks += "https://www.icloud.com/other/" + std::to_string(i) + " ";
    std::string schemes;
    // The scheme has 8 characters, so 131,072 copies make exactly 1,048,576. Each copy looks like
    // the start of a link, and in the row with the share path only the last one is.
    while (schemes.size() < (1 << 20))
        schemes += "hTtPs://";
    struct Case {
        const char* name;
        // Text with NULs is built with explicit lengths, because a string made from a plain
        // literal would end at the first NUL. The 33 is the full length of the literal with its
        // NUL inside the host.
        std::string text;
        InputState expected;
    } cases[] = {
        {"a megabyte of letters", megabyte, InputState::noLink()},
        {"a megabyte of blanks", std::string(1 << 20, ' '), InputState::empty()},
        {"a link after a megabyte", megabyte + " " + link, InputState::found(link)},
        {"a thousand other links, then the share link", thousandLinks + link, InputState::found(link)},
        {"a thousand other links", thousandLinks, InputState::noLink()},
        {"a megabyte of schemes", schemes, InputState::noLink()},
        {"schemes, then a share path", schemes + "www.icloud.com/share/abc",
         InputState::found("hTtPs://www.icloud.com/share/abc")},
        {"a host without end", "https://" + megabyte, InputState::noLink()},
        {"a megabyte of trailing punctuation", schemes + std::string(1 << 20, '!'), InputState::noLink()},
        {"invalid UTF-8 around the link", "\xff\xfe" + link + "\xc3", InputState::found(link)},
        {"NULs around the link", std::string(3, '\0') + link + std::string(1, '\0') + "tail",
         InputState::found(link)},
        {"a NUL inside the host", std::string("https://www.icl\0oud.com/share/abc", 33),
         InputState::noLink()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inputState(c.text), c.expected) << c.name;
}

TEST(ShareInvitationLinkPolicyTest, FailureMapsOnlyCloudErrorsByCode) {
    using cloudkit::CloudErrorCode;
    struct Case {
        // Held through the base class, so the mapping has to find out the real type by itself. A
        // cloud error without a kind of its own, such as networkFailure, and an error of another
        // type both become "other" with their own message.
        std::shared_ptr<std::exception> error;
        Failure expected;
    } cases[] = {
        {cloudtest::held(cloudtest::cloudError(CloudErrorCode::notAuthenticated)),
         Failure::iCloudUnavailable()},
        {cloudtest::held(cloudtest::cloudError(CloudErrorCode::unknownItem)), Failure::linkNoLongerValid()},
        {cloudtest::held(cloudtest::cloudError(CloudErrorCode::participantMayNeedVerification)),
         Failure::inviteOnly()},
        {cloudtest::held(
             cloudtest::cloudError(CloudErrorCode::networkFailure, "The network connection was lost.")),
         Failure::other("The network connection was lost.")},
        {cloudtest::held(
             std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "Busy")),
         Failure::other(
             std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "Busy")
                 .what())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareInvitationLinkPolicy::failure(*c.error), c.expected) << c.error->what();
}

// Uses the error the local cloud really throws, where the table above builds its errors by hand.
// Should that error change, the mapping would be caught here.
TEST(ShareInvitationLinkPolicyTest, AnUnknownTokenIsALinkNoLongerValid) {
    auto cloud = cloudkit::LocalCloud::inMemory();
    cloud.putUser(cloudkit::UserAccount{"_bob"});
    auto bob = cloud.container("iCloud.app.tandri.Tandri", {"_bob", "_bob-phone"});
    try {
        bob.fetchShareMetadata(ShareInvitationLinkPolicy::globalShareLinkPrefix + "NoSuchToken0000");
        // FAIL records the failure and returns from the test, so the handler below sees only what
        // the fetch threw.
        FAIL() << "the cloud found a share for an unknown token";
    } catch (const std::exception& error) {
        EXPECT_EQ(ShareInvitationLinkPolicy::failure(error), Failure::linkNoLongerValid());
    }
}

// Only the text is trimmed. The fallback comes back with its own blanks, both when the text is
// missing and when nothing is left of it after trimming.
TEST(ShareInvitationLinkPolicyTest, TrimmedOrFallbackKeepsTheFallbackAsGiven) {
    struct Case {
        std::optional<std::string> text;
        std::string expected;
    } cases[] = {
        {" Ann Lee\n", "Ann Lee"},
        {" \t", " Someone "},
        {none, " Someone "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimmedOrFallback(c.text, " Someone "), c.expected);
}

} // namespace
} // namespace tandri
