/*
 * Checks how command-line arguments and three environment variables become a LaunchOptions value
 * or an error message. The first fixture fixes the environment before each of its tests, which
 * then parse through parsed, for lists that must be accepted, or refusal, for lists that must not.
 * The defaults are taken from the environment at each parse, so a test may change a variable and
 * parse again. A second fixture, run with and without one option, carries the parsed options on
 * into a cloud service and looks at the share prepared there. One test compares the known app
 * switches with those quoted in the source tree.
 */
#include "Tandri/App/LaunchOptions.h"

#include "Tandri/App/AppLaunchSwitches.h"
#include "Tandri/Sharing/ShareInvitationLinkFailure.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

using tandri::LaunchOptions;
using tandri::LaunchOptionsError;
using tandri::parseLaunchOptions;

namespace {
// Pins the environment the defaults come from and restores it afterwards.
class LaunchOptionsTest : public ::testing::Test {
protected:
    // The old values are copied into strings before the first setenv call, because a later change
    // to the environment may invalidate the pointer getenv returned. gtest builds a new fixture
    // for each test, so each one starts from the same three values.
    LaunchOptionsTest() {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const char* value = std::getenv(name);
            // getenv gives null for an unset variable, and a std::string must not be built from
            // null, so the pointer is tested first.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The three values differ, so an expected path shows which variable it was built from.
        setenv("HOME", "/home/ana", 1);
        setenv("XDG_DATA_HOME", "/xdg/data", 1);
        setenv("XDG_CACHE_HOME", "/xdg/cache", 1);
    }
    ~LaunchOptionsTest() override {
        // The last argument, 1, lets setenv replace the value the test left behind. A variable
        // that was unset before is removed again rather than set to an empty string.
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

    // For arguments that must be accepted. A refusal is recorded with its message, and std::get
    // then throws, so the test ends there instead of going on without options.
    static LaunchOptions parsed(const std::vector<std::string>& arguments) {
        auto result = parseLaunchOptions(arguments);
        if (const auto* error = std::get_if<LaunchOptionsError>(&result))
            ADD_FAILURE() << error->message;
        return std::get<LaunchOptions>(result);
    }
    // Returns a marker for an accepted list, so one EXPECT_EQ covers both that the list was
    // refused and how the message reads.
    static std::string refusal(const std::vector<std::string>& arguments) {
        auto result = parseLaunchOptions(arguments);
        if (const auto* error = std::get_if<LaunchOptionsError>(&result))
            return error->message;
        return "(accepted)";
    }

    // Name and former value; nullopt marks a variable that was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
} // namespace

// The account name is a folder below tandri in both roots. The cloud file lies beside the account
// folders, not in one, so accounts share it by default: for bo it is still tandri/cloud.sqlite.
TEST_F(LaunchOptionsTest, DefaultsFollowTheXdgDirectories) {
    const auto options = parsed({});
    EXPECT_EQ(options.account, "default");
    EXPECT_EQ(options.storeFile(), "/xdg/data/tandri/default/store.sqlite");
    EXPECT_EQ(options.userDefaultsFile(), "/xdg/data/tandri/default/defaults.json");
    EXPECT_EQ(options.calendarsDirectory, "/xdg/data/tandri/default/calendars");
    EXPECT_EQ(options.zoneChangesDirectory(), "/xdg/cache/tandri/default/ZoneChanges");
    EXPECT_EQ(options.cloudFile, "/xdg/data/tandri/cloud.sqlite");
    EXPECT_FALSE(options.showHelp);
    EXPECT_TRUE(options.appArguments.empty());

    // Unset or relative XDG variables fall back to the home folder.
    unsetenv("XDG_DATA_HOME");
    // The fixture's destructor undoes both changes, even when an expectation below fails.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    const auto fallback = parsed({"--account", "bo"});
    EXPECT_EQ(fallback.dataDirectory, "/home/ana/.local/share/tandri/bo");
    EXPECT_EQ(fallback.cacheDirectory, "/home/ana/.cache/tandri/bo");
    EXPECT_EQ(fallback.cloudFile, "/home/ana/.local/share/tandri/cloud.sqlite");
}

// A folder given by option is used as it stands, with no tandri or account part added: the store
// is /d/store.sqlite although the account is ana.2.
TEST_F(LaunchOptionsTest, OptionsOverrideEachPath) {
    const auto options = parsed({"--account", "ana.2", "--data-dir", "/d", "--cache-dir", "/c",
                                 "--calendars-dir", "/cal", "--cloud-file", "/shared/cloud.sqlite"});
    EXPECT_EQ(options.account, "ana.2");
    EXPECT_EQ(options.storeFile(), "/d/store.sqlite");
    EXPECT_EQ(options.zoneChangesDirectory(), "/c/ZoneChanges");
    EXPECT_EQ(options.calendarsDirectory, "/cal");
    EXPECT_EQ(options.cloudFile, "/shared/cloud.sqlite");
    // Without an option of its own, the calendars folder follows --data-dir.
    EXPECT_EQ(parsed({"--data-dir", "/d"}).calendarsDirectory, "/d/calendars");
    EXPECT_TRUE(parsed({"--help"}).showHelp);
    EXPECT_TRUE(parsed({"-h"}).showHelp);
}

// The option takes no value. Both settings of the cloud configuration must agree with the parsed
// flag, also when it is absent.
TEST_F(LaunchOptionsTest, CloudRegionIsAFlagSettingBothHalvesOfTheRegion) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool cloudRegion;
    } cases[] = {
        {"not given", {}, false},
        {"alone", {"--cloud-region"}, true},
        {"before another option", {"--cloud-region", "--account", "carol"}, true},
        {"after an app switch, not taken as its value", {"-KovaltProbeShare", "--cloud-region"}, true},
    };
    for (const auto& c : cases) {
        const auto options = parsed(c.arguments);
        const auto configuration = options.cloudConfiguration();
        EXPECT_EQ(options.cloudRegion, c.cloudRegion) << c.name;
        EXPECT_EQ(configuration.mintsRegionShareURLs, c.cloudRegion) << c.name;
        EXPECT_EQ(configuration.refusesLinkShares, c.cloudRegion) << c.name;
    }
    // An equals sign does not attach a value; the whole argument is refused under its full text.
    EXPECT_EQ(refusal({"--cloud-region=cn"}), "unknown option: --cloud-region=cn");
}

// Own options are mixed in between here. Taking out --account and --data-dir with their values
// must leave the rest in order, since the app can tell a value such as Ana only by its place after
// the switch.
TEST_F(LaunchOptionsTest, AppLaunchArgumentsPassThroughInOrder) {
    const auto options = parsed({"-KovaltSeedProfileName", "Ana", "--account", "ana",
                                 "--kovalt-reset-user-defaults", "-KovaltProbeShare", "--data-dir", "/d"});
    EXPECT_EQ(options.appArguments,
              (std::vector<std::string>{"-KovaltSeedProfileName", "Ana", "--kovalt-reset-user-defaults",
                                        "-KovaltProbeShare"}));
    EXPECT_EQ(options.account, "ana");
    EXPECT_EQ(options.dataDirectory, "/d");
}

// A value may itself begin with a dash: -3 and --x are kept as values because neither is an own
// option. --deny-notifications, --quit-after-probes and --account are own options, so the switch
// before them goes on alone.
TEST_F(LaunchOptionsTest, ASwitchTakesTheNextArgumentUnlessItIsOneOfTandrisOwnOptions) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> appArguments;
    } cases[] = {
        {{"-KovaltMoveSeriesTitled", "Walk", "-KovaltMoveSeriesFromOccurrence", "-3"},
         {"-KovaltMoveSeriesTitled", "Walk", "-KovaltMoveSeriesFromOccurrence", "-3"}},
        {{"-KovaltAddJointComment", "--x"}, {"-KovaltAddJointComment", "--x"}},
        {{"-KovaltDeleteCalendarEventTitled", "--deny-notifications"}, {"-KovaltDeleteCalendarEventTitled"}},
        {{"-KovaltShareProbe", "--quit-after-probes"}, {"-KovaltShareProbe"}},
        {{"-KovaltShareProbe", "--account", "ana"}, {"-KovaltShareProbe"}},
        {{"-KovaltSeedCalendarEvent", "-KovaltSeedCalendarEventStart", "2030-01-01T10:00:00Z"},
         {"-KovaltSeedCalendarEvent", "-KovaltSeedCalendarEventStart", "2030-01-01T10:00:00Z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.arguments).appArguments, c.appArguments) << c.arguments.back();
    // Being left out of the app's arguments is not enough: the own option must also take effect,
    // and --account must still find its value.
    const auto quitting = parsed({"-KovaltShareProbe", "--quit-after-probes", "--account", "ana"});
    EXPECT_TRUE(quitting.quitAfterProbes);
    EXPECT_EQ(quitting.account, "ana");
    EXPECT_FALSE(parsed({}).quitAfterProbes);
}

// A bare word such as store.sqlite is refused like an unknown option when no switch comes before
// it to take it as a value. An empty value counts as a missing one.
TEST_F(LaunchOptionsTest, RefusesUnknownOptionsMissingValuesAndUnsafeAccountNames) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option: --bogus"},     {{"store.sqlite"}, "unknown option: store.sqlite"},
        {{"--data-dir"}, "--data-dir needs a value"}, {{"--cloud-file", ""}, "--cloud-file needs a value"},
        {{"--account"}, "--account needs a value"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.arguments), c.message);

    // The name becomes a folder in the default paths, so the parent and current folder and
    // anything with a slash are refused. A space and the two UTF-8 bytes of a non-ASCII letter
    // fall outside the allowed characters, and 65 characters are one too many.
    const std::string accounts[] = {"../x", "..",   ".",        "a/b",
                                    "/abs", "an a", "\xc3\xa4", std::string(65, 'a')};
    for (const auto& account : accounts)
        EXPECT_EQ(refusal({"--account", account}),
                  "invalid account name (letters, digits, '.', '-', '_'): " + account);
    // The longest name allowed has 64 characters, so both sides of the limit are tested.
    EXPECT_EQ(parsed({"--account", std::string(64, 'a')}).account, std::string(64, 'a'));
}

// The site comes first in the list although the fallback is given first here. Each option adds a
// path of its own to its address.
TEST_F(LaunchOptionsTest, UpdateFeedAddressesAreHttpsAndTriedSiteFirst) {
    EXPECT_TRUE(parsed({}).updateFeedURLs.empty());
    const auto options = parsed({"--update-fallback", "https://raw.example.com/tandri/tandri",
                                 "--update-site", "https://tandri.app"});
    // An ASSERT, because the next lines index the list.
    ASSERT_EQ(options.updateFeedURLs.size(), 2u);
    EXPECT_EQ(options.updateFeedURLs[0].absoluteString, "https://tandri.app/mac/latest.json");
    EXPECT_EQ(options.updateFeedURLs[1].absoluteString,
              "https://raw.example.com/tandri/tandri/main/docs/site/mac/latest.json");
    // The scheme is matched in any letter case, and a fallback alone gives a list of one.
    EXPECT_EQ(parsed({"--update-fallback", "HTTPS://raw.example.com/x"}).updateFeedURLs.size(), 1u);

    // The rows fail in different ways: another scheme, no scheme, a path alone, no host, and a
    // space in the host.
    for (const std::string address : {"http://tandri.app", "tandri.app", "/mac", "ftp://tandri.app",
                                      "https://", "https://tan dri.app", "javascript:alert(1)"}) {
        EXPECT_EQ(refusal({"--update-site", address}),
                  "--update-site needs an absolute https address: " + address);
        EXPECT_EQ(refusal({"--update-fallback", address}),
                  "--update-fallback needs an absolute https address: " + address);
    }
    EXPECT_EQ(refusal({"--update-site"}), "--update-site needs a value");
}

namespace {
// Alice's device in a process started with the given arguments.
class CloudRegionShareTest : public tandri::cloudtest::CloudServiceFixture,
                             public ::testing::WithParamInterface<bool> {
protected:
    // The service is built from parsed options, not from a configuration written by hand, so the
    // test covers the whole way from the argument to the share.
    CloudRegionShareTest()
        : CloudServiceFixture(std::get<LaunchOptions>(parseLaunchOptions(arguments())).cloudConfiguration()) {
    }
    // Static, because it is called while the base class is being set up, before this object is
    // complete.
    static std::vector<std::string> arguments() {
        return GetParam() ? std::vector<std::string>{"--cloud-region"} : std::vector<std::string>{};
    }
};
} // namespace

TEST_P(CloudRegionShareTest, PreparedShareIsInviteOnlyWithARegionLinkOnlyUnderTheOption) {
    const bool region = GetParam();
    const auto prepared = tandri::prepareShare(*service, "_alice");
    const auto& share = prepared.share.share();
    // Comparing with region tests both directions: the permission must be none with the option and
    // must not be none without it.
    EXPECT_EQ(share.publicPermission() == platform::cloudkit::ShareParticipantPermission::none, region);
    // An unset value counts as false, so the share may leave it out when the option is absent.
    EXPECT_EQ(share.allowsAccessRequests().value_or(false), region);
    ASSERT_TRUE(share.url());
    const std::string& prefix = region ? tandri::ShareInvitationLinkPolicy::chinaShareLinkPrefix
                                       : tandri::ShareInvitationLinkPolicy::globalShareLinkPrefix;
    EXPECT_TRUE(share.url()->starts_with(prefix)) << *share.url();
}

// The lambda names the two runs; gtest needs such names to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(WithAndWithout, CloudRegionShareTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "cloudRegion" : "global"; });

// Unknown switches are reported but still passed on. -KovaltTypo is given twice and listed once,
// at its first place, and x is not listed because it is the value of the switch before it.
TEST_F(LaunchOptionsTest, AnAppArgumentThatNamesNoSwitchIsPassedOnAndNamedOnce) {
    const auto options = parsed({"-KovaltTypo", "x", "-KovaltForceSync", "--kovalt-reset-user-default",
                                 "-KovaltSeedProfileName", "-KovaltTypo", "--kovaltshareprobe"});
    EXPECT_EQ(options.appArguments,
              (std::vector<std::string>{"-KovaltTypo", "x", "-KovaltForceSync", "--kovalt-reset-user-default",
                                        "-KovaltSeedProfileName", "-KovaltTypo", "--kovaltshareprobe"}));
    EXPECT_EQ(options.unknownAppSwitches,
              (std::vector<std::string>{"-KovaltTypo", "--kovalt-reset-user-default", "--kovaltshareprobe"}));
    // An argument shaped like an app switch is checked even where a value could stand, so
    // -KovaltTypo is named after -KovaltSeedProfileName. -3 has no such shape and is not.
    EXPECT_TRUE(parsed({"-KovaltSeedProfileName", "-KovaltTypo", "--kovalt-reset-user-defaults",
                        "-KovaltMoveSeriesFromOccurrence", "-3"})
                    .unknownAppSwitches == std::vector<std::string>{"-KovaltTypo"});
}

// The list the warning goes by holds every switch the app's sources read,
// and nothing they do not.
TEST_F(LaunchOptionsTest, TheSwitchesTheWarningKnowsAreTheOnesTheAppReads) {
    const char* root = std::getenv("TANDRI_TEST_SOURCE_DIR");
    ASSERT_TRUE(root) << "TANDRI_TEST_SOURCE_DIR is not set";
    // The quotes belong to the pattern, so only a switch written as one whole string literal is
    // found; one joined from pieces would be missed. The pattern contains a parenthesis followed
    // by a quote, which is why the raw string needs the delimiter re.
    const std::regex quoted(R"re("(-Kovalt[A-Za-z]+|--kovalt-[a-z-]+)")re");
    std::set<std::string> read;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / "Tandri")) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream file(entry.path());
        // The text needs a name of its own, since the regex iterators point into it for the whole
        // loop.
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        for (auto match = std::sregex_iterator(text.begin(), text.end(), quoted);
             match != std::sregex_iterator(); ++match)
            read.insert((*match)[1]);
    }
    // As sets, the two sides ignore order and repeats, but a name found on one side only fails the
    // test.
    EXPECT_EQ(read,
              std::set<std::string>(tandri::appLaunchSwitches.begin(), tandri::appLaunchSwitches.end()));
}
