/*
 * Pins down how an update feed is read from JSON, when it is usable, to which running builds it is
 * offered and which notes it shows. Decoding is the first gate and turns away malformed documents
 * and addresses. The usability check is a second, stricter one on scheme, host, build and version,
 * and the offer then weighs build numbers and the minimum system. Nearly all the tests walk a
 * table and print the row's input when it fails.
 */
#include "Tandri/Update/DirectDistributionUpdateFeed.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using platform::OperatingSystemVersion;
using tandri::AppLanguage;
using tandri::DirectDistributionUpdateFeed;

namespace {

// Fills a feed directly, without the decoder, so a test can hold values that decoding would
// refuse. The address must still parse, because the result is dereferenced unchecked. With the
// defaults the feed is usable: version 1.2, build 121.
DirectDistributionUpdateFeed feed(const std::string& downloadURL = "https://github.com/tandri/releases/1.dmg",
                                  std::int64_t build = 121, const std::string& version = "1.2") {
    DirectDistributionUpdateFeed value;
    value.version = version;
    value.build = build;
    value.downloadURL = *platform::Url::parse(downloadURL);
    return value;
}

// Only the decoding error becomes an empty result. Any other exception escapes and fails the test,
// so a refused document has to be reported by that one type.
std::optional<DirectDistributionUpdateFeed> decodedOrNothing(const std::string& json) {
    try {
        return DirectDistributionUpdateFeed::decoded(json);
    } catch (const platform::json::JsonDecodingError&) {
        return std::nullopt;
    }
}

// The three required fields without braces, so that a case can append more fields or wrap them in
// the wrong kind of bracket.
const std::string minimal = R"("version":"1.2","build":121,"downloadURL":"https://github.com/a.dmg")";

} // namespace

TEST(DirectDistributionUpdateFeedTest, DecodesOnlyWellFormedDocuments) {
    // Required fields must be there with the right type, and nothing is converted: "121" and 1.5
    // are no builds. The largest 64-bit integer, 9223372036854775807, decodes and the next one
    // does not. A build of -3 decodes as well, since its range is left to the usability check.
    // Optional fields may be null or absent, but one of the wrong type refuses the whole document,
    // while unknown keys are ignored.
    const struct {
        // The javascript case needs its own raw string delimiter, because its text contains a
        // closing parenthesis followed by a quote, which would end a plain raw string early.
        std::string json;
        // The 100000 nested brackets must end in a decoding error and not exhaust the stack. An
        // escaped null character is legal JSON and passes, whereas a lone 0xff byte is not valid
        // UTF-8 and fails.
        bool decodes;
    } cases[] = {
        {"{" + minimal + "}", true},
        {R"({"build":121,"downloadURL":"https://github.com/a.dmg"})", false},
        {R"({"version":"1.2","downloadURL":"https://github.com/a.dmg"})", false},
        {R"({"version":"1.2","build":121})", false},
        {R"({"version":"1.2","build":"121","downloadURL":"https://github.com/a.dmg"})", false},
        {R"({"version":"1.2","build":1.5,"downloadURL":"https://github.com/a.dmg"})", false},
        {R"({"version":"1.2","build":9223372036854775808,"downloadURL":"https://github.com/a.dmg"})", false},
        {R"({"version":"1.2","build":9223372036854775807,"downloadURL":"https://github.com/a.dmg"})", true},
        {R"({"version":"1.2","build":-3,"downloadURL":"https://github.com/a.dmg"})", true},
        {R"({"version":null,"build":121,"downloadURL":"https://github.com/a.dmg"})", false},
        {R"({"version":1.2,"build":121,"downloadURL":"https://github.com/a.dmg"})", false},
        {R"({"version":"1.2","build":121,"downloadURL":"not a url"})", false},
        {R"({"version":"1.2","build":121,"downloadURL":"/relative/a.dmg"})", false},
        {R"json({"version":"1.2","build":121,"downloadURL":"javascript:alert(1)"})json", false},
        {R"({"version":"1.2","build":121,"downloadURL":"https://%67ithub.com/a.dmg"})", false},
        {R"({"version":"1.2","build":121,"downloadURL":"https://evil.example\\@github.com/a.dmg"})", false},
        {"{" + minimal + R"(,"releaseNotesURL":"no url"})", false},
        {"{" + minimal + R"(,"notesEn":5})", false},
        {"{" + minimal + R"(,"minimumSystemVersion":26})", false},
        {"{" + minimal +
             R"(,"releaseNotesURL":null,"notesZh":null,"notesEn":null,"minimumSystemVersion":null})",
         true},
        {"{" + minimal + R"(,"channel":"beta","build2":"x"})", true},
        {"", false},
        {"not json", false},
        {"[" + minimal + "]", false},
        {std::string(100000, '[') + std::string(100000, ']'), false},
        {R"({"version":"\u0000<b>1.2</b>","build":121,"downloadURL":"https://github.com/a.dmg"})", true},
        {"{\"version\":\"\xff\",\"build\":121,\"downloadURL\":\"https://github.com/a.dmg\"}", false},
        {R"({"version":")" + std::string(200000, '9') +
             R"(","build":121,"downloadURL":"https://github.com/a.dmg"})",
         true},
    };
    // The message is cut to 120 characters because some documents here run to 200000.
    for (const auto& c : cases)
        EXPECT_EQ(decodedOrNothing(c.json).has_value(), c.decodes) << c.json.substr(0, 120);

    // A null note reads as absent, and the spaces around "hi" survive: decoding does not trim.
    const auto nulls = decodedOrNothing("{" + minimal + R"(,"notesZh":null,"notesEn":" hi "})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, [] {
        auto expected = feed("https://github.com/a.dmg");
        expected.notesEn = " hi ";
        return expected;
    }());
}

TEST(DirectDistributionUpdateFeedTest, EncodingRoundTripsAndEqualityCoversTheNotesAddress) {
    auto full = feed();
    // The spaces around the version would reveal trimming on either leg of the round trip.
    full.version = " 1.2 ";
    full.releaseNotesURL = platform::Url::parse("https://tandri.app/notes");
    full.notesZh = "修复";
    full.notesEn = "Fixes";
    full.minimumSystemVersion = "26.1";
    for (const auto& value : {full, feed()})
        EXPECT_EQ(DirectDistributionUpdateFeed::decoded(value.encoded()), value);
    // Optional fields that are not set are left out, not written as null, and the keys keep this
    // order.
    EXPECT_EQ(feed().encoded(),
              R"({"version":"1.2","build":121,"downloadURL":"https://github.com/tandri/releases/1.dmg"})");

    auto otherNotes = full;
    otherNotes.releaseNotesURL = platform::Url::parse("https://tandri.app/notes2");
    EXPECT_NE(otherNotes, full);
    // An address that is missing must differ from one that is set, just as two different addresses
    // do.
    otherNotes.releaseNotesURL.reset();
    EXPECT_NE(otherNotes, full);
}

TEST(DirectDistributionUpdateFeedTest, UsableOnlyForHttpsDownloadsFromAllowedHostsWithBuildAndVersion) {
    const struct {
        // Hosts are compared whole and without regard to case: a subdomain such as evil.github.com
        // is refused, and so is a host with a trailing dot. A port does not matter, so 8443
        // passes. In the addresses with a user part, the host is what follows the @.
        std::string downloadURL;
        // Usable builds start at 1; 0 and -1 are refused.
        std::int64_t build;
        // Must hold something besides whitespace. "  1.2\n" passes with its padding.
        std::string version;
        bool usable;
    } cases[] = {
        {"https://github.com/a.dmg", 121, "1.2", true},
        {"http://github.com/a.dmg", 121, "1.2", false},
        {"HTTPS://GITHUB.COM/a.dmg", 121, "1.2", true},
        {"https://tandri.app/a.dmg", 121, "1.2", true},
        {"https://www.tandri.app/a.dmg", 121, "1.2", true},
        {"https://objects.githubusercontent.com/a.dmg", 121, "1.2", true},
        {"https://release-assets.githubusercontent.com/a.dmg", 121, "1.2", true},
        {"https://evil.github.com/a.dmg", 121, "1.2", false},
        {"https://raw.githubusercontent.com/a.dmg", 121, "1.2", false},
        {"https://github.com@evil.example/a.dmg", 121, "1.2", false},
        {"https://github.com.:443/a.dmg", 121, "1.2", false},
        {"https://github.com:8443/a.dmg", 121, "1.2", true},
        {"ftp://github.com/a.dmg", 121, "1.2", false},
        // Addresses a browser reads with another host than a lenient parser.
        {"https://evil.example\\@github.com/x.dmg", 121, "1.2", false},
        {"https://evil.example\\github.com/x.dmg", 121, "1.2", false},
        {"https://github.com\t.evil.example/x.dmg", 121, "1.2", false},
        {"https://\xef\xbd\x87ithub.com/x.dmg", 121, "1.2", false},
        {"https://github.com/%2e%2e/x.dmg", 121, "1.2", false},
        {"https://github.com/a.dmg", 0, "1.2", false},
        {"https://github.com/a.dmg", -1, "1.2", false},
        {"https://github.com/a.dmg", 1, "1.2", true},
        {"https://github.com/a.dmg", 121, " \n\t ", false},
        {"https://github.com/a.dmg", 121, "", false},
        {"https://github.com/a.dmg", 121, "  1.2\n", true},
    };
    for (const auto& c : cases) {
        // The library writes the document so that tabs and backslashes in an address are escaped.
        // The JSON stays well formed, and the address itself is what gets judged.
        const auto read = decodedOrNothing(platform::json::Json{
            {"version", c.version},
            {"build", c.build},
            {"downloadURL", c.downloadURL}}.dump());
        // Not usable covers both ways to fail: a document that does not decode and a feed that
        // decodes but is refused.
        EXPECT_EQ(read && read->isUsable(), c.usable)
            << c.downloadURL << " build " << c.build << " version '" << c.version << "'";
    }
    // The feed hands on the address as read back: the one the page opens.
    EXPECT_EQ(decodedOrNothing("{" + std::string(R"("version":"1.2","build":121,)") +
                               R"("downloadURL":"HTTPS://GITHUB.COM:443/a.dmg"})")
                  ->downloadURL.absoluteString,
              "https://github.com/a.dmg");
    // A feed made in code with an address a lenient parser took is not usable either.
    EXPECT_FALSE(feed("https://evil.example\\@github.com/x.dmg").isUsable());
    // The parser reports github.com as the host here, so comparing the host alone would accept
    // this address. The refusal above shows that the usability check looks at more than that.
    EXPECT_EQ(platform::Url::parse("https://evil.example\\@github.com/x.dmg")->host, "github.com");
}

TEST(DirectDistributionUpdateFeedTest, OffersNewerBuildsThatTheSystemCanRun) {
    const OperatingSystemVersion system26{26, 0, 0};
    const struct {
        // Has to read as one whole integer. Spaces and tabs around it are dropped, so " \t120 "
        // counts as 120, but a line break, "120b", "1.2.0" or a number too large for 64 bits means
        // no offer. A sign is allowed, and -5 is simply lower than 121.
        std::optional<std::string> runningBuild;
        std::int64_t feedBuild;
        // Compared part by part, with missing parts as zero: on 26.4.1 a minimum of "26.4.2"
        // blocks the offer and "26.4.1" does not. A minimum that cannot be read, such as " 26" or
        // four parts, blocks nothing, even on system 1.0.0.
        std::optional<std::string> minimum;
        OperatingSystemVersion system;
        bool offered;
    } cases[] = {
        {"120", 121, std::nullopt, system26, true},
        {"120", 120, std::nullopt, system26, false},
        {"122", 121, std::nullopt, system26, false},
        {std::nullopt, 121, std::nullopt, system26, false},
        {" \t120 ", 121, std::nullopt, system26, true},
        {"120\n", 121, std::nullopt, system26, false},
        {"1.2.0", 121, std::nullopt, system26, false},
        {"120b", 121, std::nullopt, system26, false},
        {"  ", 121, std::nullopt, system26, false},
        {"+120", 121, std::nullopt, system26, true},
        {"-5", 121, std::nullopt, system26, true},
        {"99999999999999999999", 121, std::nullopt, system26, false},
        {"120", 121, "26", system26, true},
        {"120", 121, "26.0.1", system26, false},
        {"120", 121, "27", {26, 4, 1}, false},
        {"120", 121, "25.9", system26, true},
        {"120", 121, "26.4.2", {26, 4, 1}, false},
        {"120", 121, "26.4.1", {26, 4, 1}, true},
        {"120", 121, "", {1, 0, 0}, true},
        {"120", 121, "26.0.0.1", {1, 0, 0}, true},
        {"120", 121, " 26", {1, 0, 0}, true},
        {"120", 121, "26a", {1, 0, 0}, true},
    };
    for (const auto& c : cases) {
        auto offered = feed("https://github.com/a.dmg", c.feedBuild);
        offered.minimumSystemVersion = c.minimum;
        const auto result = DirectDistributionUpdateFeed::updateToOffer(offered, c.runningBuild, c.system);
        EXPECT_EQ(result.has_value(), c.offered) << c.runningBuild.value_or("(none)") << " vs " << c.feedBuild
                                                 << " minimum " << c.minimum.value_or("-");
        if (result) {
            // What is offered is the feed itself, unchanged.
            EXPECT_EQ(*result, offered);
        }
    }
    // Without a feed there is no offer, however low the running build.
    EXPECT_FALSE(DirectDistributionUpdateFeed::updateToOffer(std::nullopt, "1", system26));
}

TEST(DirectDistributionUpdateFeedTest, ReadsOneToThreeDottedIntegers) {
    using Version = std::optional<OperatingSystemVersion>;
    // Empty parts between dots are skipped, so "..26..1." gives 26.1.0, while "..." leaves no part
    // and gives nothing. Each part may carry one sign: "+26.-1" reads as 26 and -1, but "+-1"
    // fails. Spaces are not trimmed here, unlike in the running build, and a part that overflows
    // fails the whole text.
    const struct {
        std::string text;
        Version version;
    } cases[] = {
        {"26", OperatingSystemVersion{26, 0, 0}},
        {"26.1", OperatingSystemVersion{26, 1, 0}},
        {"26.0.1", OperatingSystemVersion{26, 0, 1}},
        {"..26..1.", OperatingSystemVersion{26, 1, 0}},
        {"+26.-1", OperatingSystemVersion{26, -1, 0}},
        {"", std::nullopt},
        {"...", std::nullopt},
        {"26.0.0.1", std::nullopt},
        {" 26", std::nullopt},
        {"26 ", std::nullopt},
        {"26a", std::nullopt},
        {"26.x", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectDistributionUpdateFeed::parseSystemVersion(c.text), c.version)
            << "'" << c.text << "'";
}

TEST(DirectDistributionUpdateFeedTest, NotesPreferTheLanguageThenTheOther) {
    using Notes = std::optional<std::string>;
    // Notes made only of whitespace count as absent, which sends the choice to the other language;
    // with both blank there is no result. The notes that are returned come back trimmed, so "
    // 修复\n" becomes "修复".
    const struct {
        Notes zh, en;
        AppLanguage language;
        Notes expected;
    } cases[] = {
        {"修复", "Fixes", AppLanguage::english, "Fixes"},
        {"修复", "Fixes", AppLanguage::chinese, "修复"},
        {" 修复\n", std::nullopt, AppLanguage::english, "修复"},
        {std::nullopt, "Fixes", AppLanguage::chinese, "Fixes"},
        {"修复", " \n ", AppLanguage::english, "修复"},
        {" ", "\n", AppLanguage::english, std::nullopt},
        {std::nullopt, std::nullopt, AppLanguage::chinese, std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = feed();
        value.notesZh = c.zh;
        value.notesEn = c.en;
        EXPECT_EQ(value.localizedNotes(c.language), c.expected)
            << c.zh.value_or("-") << " / " << c.en.value_or("-");
    }
}
