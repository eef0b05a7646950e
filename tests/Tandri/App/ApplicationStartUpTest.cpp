/*
 * Checks the start-up steps that run on launch arguments and settings: seeding a profile,
 * resetting the defaults, and setting up notifications and cloud subscriptions. Argument tests
 * pass a list of strings and then read the settings back. Subscription tests run the configuration
 * against a simulated cloud, then compare the subscriptions it holds and the error lines on the
 * console. Faults injected beforehand show that one failing step leaves the next ones running.
 */
#include "Tandri/App/ApplicationStartUp.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/App/ShellRig.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;

TEST(ApplicationStartUpTest, SeedProfileNameSetsTheNameAndMarksTheFirstRunPromptsDone) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> name; // none: nothing written
    };
    // The value after the switch is trimmed, so "  Ada  " is stored as "Ada", and the first of two
    // switches wins. A value of nothing but whitespace, or a switch at the end with no value after
    // it, counts as not asked.
    const Case cases[] = {
        {{"-KovaltSeedProfileName", "  Ada  "}, "Ada"},
        {{"-KovaltSeedProfileName", "Ada", "-KovaltSeedProfileName", "Bo"}, "Ada"},
        {{"-KovaltSeedProfileName", " \n "}, std::nullopt},
        {{"--other", "-KovaltSeedProfileName"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SyncEntryRig rig;
        seedProfileIfAsked(c.arguments, rig.settings);
        const bool seeded = c.name.has_value();
        EXPECT_EQ(rig.settings.currentDisplayName().get(), c.name.value_or(""));
        EXPECT_EQ(rig.settings.hasCompletedInitialProfilePrompt().get(), seeded);
        EXPECT_EQ(rig.settings.hasResolvedExistingICloudDataPrompt().get(), seeded);
        EXPECT_EQ(rig.settings.hasPromptedPartnerNoteForCurrentPairing().get(), seeded);
        EXPECT_EQ(rig.settings.hasShownPairingSafetyNoticeForCurrentPairing().get(), seeded);
        // Looks at the raw key, since the getter would read false both for a missing value and for
        // a stored false. Without a seed nothing may be written.
        EXPECT_EQ(rig.defaults->hasKey("hasCompletedInitialProfilePrompt"), seeded);
    }
}

TEST(ApplicationStartUpTest, TheResetSwitchEmptiesTheDefaultsAsAWholeArgumentOnly) {
    // The switch works anywhere in the list, here after another switch and its value. The same
    // text with "=1" added is a different argument and resets nothing.
    for (const auto& [arguments, resets] : std::vector<std::pair<std::vector<std::string>, bool>>{
             {{"-KovaltSeedProfileName", "Ada", "--kovalt-reset-user-defaults"}, true},
             {{"--kovalt-reset-user-defaults=1"}, false},
         }) {
        SyncEntryRig rig;
        // The rig starts with a stored member ID; without one, the check after the reset would
        // pass for no reason.
        EXPECT_TRUE(rig.defaults->hasKey("currentMemberID"));
        resetUserDefaultsIfAsked(arguments, *rig.defaults);
        EXPECT_EQ(rig.defaults->hasKey("currentMemberID"), !resets);
        // A new store is built over the same defaults, so the answer comes from what is stored and
        // not from values the rig's own store may hold. After a reset the ID falls back to
        // "local-user".
        EXPECT_EQ(SettingsStore(rig.defaults, rig.device).currentMemberID().get(),
                  resets ? "local-user" : "_alice");
    }
}

TEST(ApplicationStartUpTest, NudgeTitlesFollowTheAppLanguage) {
    using enum PartnerNudgeKind;
    // Whole maps are compared, so a kind that is added or dropped fails here as well as a changed
    // wording.
    EXPECT_EQ(nudgeSubscriptionTitles("Bo", AppLanguage::english),
              (std::map<PartnerNudgeKind, std::string>{{invitationReceived, "Bo invited you"},
                                                       {invitationAccepted, "Bo accepted your invitation"},
                                                       {invitationDeclined, "Bo declined your invitation"}}));
    EXPECT_EQ(nudgeSubscriptionTitles("Bo", AppLanguage::chinese),
              (std::map<PartnerNudgeKind, std::string>{{invitationReceived, "Bo 邀请你"},
                                                       {invitationAccepted, "Bo 接受了你的邀请"},
                                                       {invitationDeclined, "Bo 拒绝了你的邀请"}}));
}

struct StartUpRig : ShellRig {
    // Runs the start-up's notification part; answers the registrations asked for.
    int configure() {
        // The registration callback counts into a local variable, so only registrations asked for
        // before the configuration returns are seen.
        int registrations = 0;
        configureNotificationsAndSubscriptions(services, settings,
                                               {*center, [&registrations] { ++registrations; }});
        return registrations;
    }
    // Sorted so that the result can be compared with a fixed list, whatever order the database
    // returns.
    std::vector<std::string> subscriptionIDs() {
        std::vector<std::string> ids;
        for (const auto& subscription :
             services.cloudKitService()->container().privateCloudDatabase().fetchAllSubscriptions())
            ids.push_back(subscription.subscriptionID);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Keeps the part before the first ": ", which names the step, and drops the error text. A line
    // without that separator is kept whole, because find then returns npos.
    std::vector<std::string> failureLines() const {
        std::vector<std::string> lines;
        for (const auto& line : consoleLines())
            lines.push_back(line.substr(0, line.find(": ")));
        return lines;
    }
};

TEST(ApplicationStartUpTest, SubscriptionsFollowTheMemberIDAndEachFailureOnlyEndsItsStep) {
    // Must stay in alphabetical order, as subscriptionIDs() sorts what it finds.
    const std::vector<std::string> all = {
        "brellum-comment-alert-subscription", "brellum-database-subscription",
        "brellum-nudge-invitation-accepted-subscription", "brellum-nudge-invitation-declined-subscription",
        "brellum-nudge-invitation-subscription"};
    struct Case {
        const char* name;
        std::string memberID;
        int failingSaves;
        std::vector<std::string> subscriptions;
        std::vector<std::string> lines;
    };
    // The placeholder ID gets the database subscription alone, as the others depend on a real
    // member. Three failing saves are enough to leave none of the five subscriptions: the database
    // and comment steps use up one each, and the third ends the nudge step with none of its three
    // in place.
    const Case cases[] = {
        {"placeholder member", "local-user", 0, {"brellum-database-subscription"}, {}},
        {"user record name", "_alice", 0, all, {}},
        {"leading spaces", "  _alice", 0, all, {}},
        {"every save fails",
         "_alice",
         3,
         {},
         {"Kovalt subscription setup error", "Kovalt comment alert subscription error",
          "Kovalt nudge subscription error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartUpRig rig;
        rig.settings.setCurrentMemberID(c.memberID);
        // The fault is set before configure(), and a count of 0 injects nothing.
        if (c.failingSaves)
            rig.cloud.faults().inject(cloudkit::Fault(
                cloudkit::CloudOperation::modifySubscriptions, cloudkit::FaultKind::fail, c.failingSaves,
                cloudkit::CloudError(cloudkit::CloudErrorCode::networkFailure)));
        // Registration is asked for exactly once even when each save fails, so it doesn't hang on
        // the subscriptions.
        EXPECT_EQ(rig.configure(), 1);
        EXPECT_EQ(rig.subscriptionIDs(), c.subscriptions);
        EXPECT_EQ(rig.failureLines(), c.lines);
        EXPECT_TRUE(rig.center->notificationSettings().permitsPosting());
    }
}

// Comments by the member must not alert the member: the subscription filters
// on the trimmed ID, as comments carry it.
TEST(ApplicationStartUpTest, TheCommentAlertLeavesOutTheTrimmedMembersOwnComments) {
    StartUpRig rig;
    // Whitespace on both sides, including a newline, so trimming just spaces or just one end would
    // leave a filter that doesn't equal "_alice".
    rig.settings.setCurrentMemberID("  _alice\n");
    rig.configure();
    const auto subscriptions =
        rig.services.cloudKitService()->container().privateCloudDatabase().fetchAllSubscriptions();
    const auto comment =
        std::find_if(subscriptions.begin(), subscriptions.end(), [](const auto& subscription) {
            return subscription.subscriptionID == "brellum-comment-alert-subscription";
        });
    // Stops the test here if the subscription is missing, since the next line dereferences the
    // iterator.
    ASSERT_NE(comment, subscriptions.end());
    EXPECT_EQ(comment->predicate, cloudkit::QueryPredicate::notEquals("authorMemberID", "_alice"));
}

TEST(ApplicationStartUpTest, ADeniedAuthorizationStillRegistersForRemoteNotifications) {
    StartUpRig rig;
    // Set before configure(), so the request for permission meets a refusal. Registration and all
    // five subscriptions still follow, which keeps remote changes coming in when alerts may not be
    // shown.
    rig.center->setAuthorizationStatus(platform::notifications::NotificationAuthorizationStatus::denied);
    EXPECT_EQ(rig.configure(), 1);
    EXPECT_FALSE(rig.center->notificationSettings().permitsPosting());
    EXPECT_EQ(rig.subscriptionIDs().size(), 5u);
}

} // namespace
} // namespace tandri::test_support
