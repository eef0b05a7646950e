/*
 * Carries out launch-time steps: two that act only on a launch argument and change the defaults or
 * the settings, and one that sets up notifications and cloud subscriptions. The set-up works in
 * two halves. The first runs on the calling thread and reads each setting it needs into local
 * copies. The second is a closure built from those copies and handed to `runCloudSteps`, so it can
 * run on another thread without touching the settings store.
 */
#include "Tandri/App/ApplicationStartUp.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/MemberIdentityRules.h"

#include <algorithm>
#include <exception>

namespace tandri {

void resetUserDefaultsIfAsked(const std::vector<std::string>& arguments, platform::UserDefaults& defaults) {
    // The whole argument has to match: "--kovalt-reset-user-defaults=1" would not count.
    if (std::find(arguments.begin(), arguments.end(), "--kovalt-reset-user-defaults") == arguments.end())
        return;
    // With an empty bundle identifier the defaults stay untouched, even when the argument was
    // given.
    if (platform::ProcessInfo::current().bundleIdentifier.empty())
        return;
    defaults.removePersistentDomain();
}

void seedProfileIfAsked(const std::vector<std::string>& arguments, SettingsStore& settings) {
    const auto name = launchArgumentValue("-KovaltSeedProfileName", arguments);
    if (!name)
        return;
    settings.setCurrentDisplayName(*name);
    settings.setHasCompletedInitialProfilePrompt(true);
    // This flag also makes `ExistingICloudDataDecision::isOpenOnFreshDevice` false, so a seeded
    // launch starts no look-up of earlier iCloud data.
    settings.setHasResolvedExistingICloudDataPrompt(true);
    settings.setHasPromptedPartnerNoteForCurrentPairing(true);
    settings.setHasShownPairingSafetyNoticeForCurrentPairing(true);
}

std::map<PartnerNudgeKind, std::string> nudgeSubscriptionTitles(const std::string& name,
                                                                AppLanguage language) {
    // For the name "Mia" the first title is "Mia 邀请你" in Chinese and "Mia invited you" otherwise.
    // The space belongs to the suffix, so the name is put in as it comes.
    const KovaltStrings strings{language};
    return {
        {PartnerNudgeKind::invitationReceived, name + (strings.isChinese() ? " 邀请你" : " invited you")},
        {PartnerNudgeKind::invitationAccepted, strings.acceptedYourInvitation(name)},
        {PartnerNudgeKind::invitationDeclined, strings.declinedYourInvitation(name)},
    };
}

namespace {
void writeFailure(const std::string& prefix, const std::exception& error) {
    platform::writeConsoleLine(prefix + error.what());
}
} // namespace

void configureNotificationsAndSubscriptions(AppServices& services, SettingsStore& settings,
                                            const NotificationStartUp& notifications) {
    try {
        notifications.center.requestAuthorization({true, true, true});
    } catch (const std::exception& error) {
        writeFailure("Kovalt notification authorization error: ", error);
    }
    notifications.registerForRemoteNotifications();

    // The closure below holds its own copy of this pointer, which keeps the service alive until
    // the cloud steps have run.
    const auto cloud = services.cloudKitService();
    // Trimmed: the subscription leaves out the author's own comments by this
    // ID, and one with stray spaces would match none of them.
    const std::string memberID = platform::text::trimmed(settings.currentMemberID().get());
    // An ID that is not a user record name leaves only the database subscriptions to set up; the
    // comment alert, the nudges and the purge are all skipped.
    const bool knowsMember = isCloudKitUserRecordName(memberID);
    const AppLanguage language = settings.appLanguage().get();
    const std::string partnerName = settings.partnerDisplayNameWithNote();
    const std::string commentTitle = KovaltStrings{language}.commentedOnYourEvent(partnerName);
    const auto nudgeTitles = nudgeSubscriptionTitles(partnerName, language);
    // Taken here because the closure may not ask the settings for the time. The purge therefore
    // measures expiry from start-up, however late it runs.
    const platform::Date now = settings.now();
    notifications.runCloudSteps([cloud, memberID, knowsMember, commentTitle, nudgeTitles, now,
                                 cancellation = notifications.cancellation] {
        try {
            cloud->configureDatabaseSubscriptions(cancellation);
        } catch (const std::exception& error) {
            writeFailure("Kovalt subscription setup error: ", error);
        }
        if (!knowsMember)
            return;
        try {
            cloud->configureCommentAlertSubscription(memberID, commentTitle, cancellation);
        } catch (const std::exception& error) {
            writeFailure("Kovalt comment alert subscription error: ", error);
        }
        try {
            cloud->configureNudgeSubscriptions(nudgeTitles, cancellation);
        } catch (const std::exception& error) {
            writeFailure("Kovalt nudge subscription error: ", error);
            return;
        }
        cloud->purgeExpiredPartnerNudges(now);
    });
}

} // namespace tandri
