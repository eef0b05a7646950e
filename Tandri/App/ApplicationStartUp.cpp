#include "Tandri/App/ApplicationStartUp.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/MemberIdentityRules.h"

#include <algorithm>
#include <exception>

namespace tandri {

std::optional<std::string> launchArgumentValue(const std::string& flag,
                                               const std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    if (found == arguments.end() || found + 1 == arguments.end())
        return std::nullopt;
    return platform::text::trimmedOrNil(*(found + 1));
}

void resetUserDefaultsIfAsked(const std::vector<std::string>& arguments, platform::UserDefaults& defaults) {
    if (std::find(arguments.begin(), arguments.end(), "--kovalt-reset-user-defaults") == arguments.end())
        return;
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
    settings.setHasResolvedExistingICloudDataPrompt(true);
    settings.setHasPromptedPartnerNoteForCurrentPairing(true);
    settings.setHasShownPairingSafetyNoticeForCurrentPairing(true);
}

std::map<PartnerNudgeKind, std::string> nudgeSubscriptionTitles(const std::string& name,
                                                                AppLanguage language) {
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

    const auto cloud = services.cloudKitService();
    try {
        cloud->configureDatabaseSubscriptions();
    } catch (const std::exception& error) {
        writeFailure("Kovalt subscription setup error: ", error);
    }
    const std::string memberID = settings.currentMemberID().get();
    if (!isCloudKitUserRecordName(memberID))
        return;
    try {
        // Trimmed: the subscription leaves out the author's own comments by
        // this ID, and one with stray spaces would match no comment.
        const std::string title = KovaltStrings{settings.appLanguage().get()}.commentedOnYourEvent(
            settings.partnerDisplayNameWithNote());
        cloud->configureCommentAlertSubscription(platform::text::trimmed(memberID), title);
    } catch (const std::exception& error) {
        writeFailure("Kovalt comment alert subscription error: ", error);
    }
    try {
        cloud->configureNudgeSubscriptions(
            nudgeSubscriptionTitles(settings.partnerDisplayNameWithNote(), settings.appLanguage().get()));
    } catch (const std::exception& error) {
        writeFailure("Kovalt nudge subscription error: ", error);
        return;
    }
    cloud->purgeExpiredPartnerNudges(settings.now());
}

} // namespace tandri
