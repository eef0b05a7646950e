#include "Tandri/Views/Settings/SettingsTabInviteLookUp.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/UI/Views.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "Tandri/Sharing/ShareParticipants.h"
#include "Tandri/Views/Pairing/TextPairs.h"

#include <exception>

namespace tandri::SettingsTabInviteLookUp {

using ShareInvitationLinkPolicy::Failure;
using ShareInvitationLinkPolicy::LookupOutcome;

AcceptInviteLinkSheet acceptInviteLinkSheet(const SettingsTabPairingState& state,
                                            const SettingsTabInviteEnvironment& environment) {
    auto& settings = environment.pairing.settings;
    const auto service = environment.pairing.cloudService();
    const AppLanguage messageLanguage =
        resolveAppLanguage(environment.pairing.defaults, environment.pairing.preferredLanguages);
    const std::string memberID = settings.currentMemberID().get();
    const std::vector<std::string> storedIDs = settings.outgoingShareParticipantIDs().get();
    return AcceptInviteLinkSheet{
        [state, environment, service, messageLanguage](const std::string& url,
                                                       const platform::CancellationToken& cancellation) {
            return lookUpInvite(state, environment, service, messageLanguage, url, cancellation);
        },
        [&settings](const std::string& ownerID) { return knownPartnerName(settings, ownerID); },
        [service, memberID, storedIDs](const platform::CancellationToken& cancellation) {
            return loadOutgoingParticipantIDs(*service, memberID, storedIDs, cancellation);
        },
        [state, environment](const platform::cloudkit::ShareMetadata& metadata) {
            acceptFoundInvite(state, environment, metadata);
        }};
}

AcceptInviteLinkSheet::LookupResult lookUpInvite(const SettingsTabPairingState& state,
                                                 const SettingsTabInviteEnvironment& environment,
                                                 const std::shared_ptr<CloudKitCoupleSpaceService>& service,
                                                 AppLanguage messageLanguage, const std::string& url,
                                                 const platform::CancellationToken& cancellation) {
    auto& actor = environment.pairing.actor;
    actor.post([state] { state.isAcceptingInviteLink.set(true); });
    // Posted before the sheet's own continuation, so the card has settled when the sheet shows the outcome.
    const auto done = [&actor, state](std::function<void()> first = {}) {
        actor.post([state, first] {
            if (first)
                first();
            state.isAcceptingInviteLink.set(false);
        });
    };
    std::optional<platform::cloudkit::ShareMetadata> metadata;
    try {
        metadata = fetchShareMetadata(*service, url, cancellation);
    } catch (const std::exception& error) {
        logCloudKitSharingError("lookUpInvite failed error=" + diagnosticTextForCloudKitError(error));
        const Failure failure = ShareInvitationLinkPolicy::failure(error);
        if (failure.kind() == Failure::Kind::iCloudUnavailable && environment.refreshICloudProblem)
            environment.refreshICloudProblem(*service);
        done();
        return failure;
    }
    if (isUninvitedShareMetadataStub(*metadata)) {
        std::optional<std::vector<std::string>> knownOwners;
        try {
            knownOwners = ShareAccessRequestSender::askToJoin(url, *service, cancellation);
        } catch (const std::exception& error) {
            logCloudKitSharingError("lookUpInvite access request failed error=" +
                                    diagnosticTextForCloudKitError(error));
            done();
            return Failure::other(userMessageForCloudKitError(error, messageLanguage));
        }
        if (!knownOwners) {
            done();
            return Failure::inviteOnly();
        }
        done([url, owners = *knownOwners, &settings = environment.pairing.settings] {
            ShareAccessRequestSender::rememberPendingRequest(url, owners, settings);
        });
        return LookupOutcome{LookupOutcome::AccessRequested{}};
    }
    done();
    if (metadata->participantRole == platform::cloudkit::ShareParticipantRole::owner)
        return Failure::ownLink();
    return LookupOutcome{LookupOutcome::Invite{*metadata}};
}

std::optional<std::string> knownPartnerName(const SettingsStore& settings, const std::string& ownerID) {
    std::vector<std::string> known{settings.partnerShareOwnerID().get().value_or("")};
    const auto& participants = settings.outgoingShareParticipantIDs().get();
    known.insert(known.end(), participants.begin(), participants.end());
    for (const auto& id : known) {
        const std::string trimmed = platform::text::trimmed(id);
        if (!trimmed.empty() && trimmed == ownerID)
            return firstNonEmptyTrimmedName(settings.partnerNoteName().get(),
                                            settings.partnerSyncedDisplayName().get());
    }
    return std::nullopt;
}

std::vector<std::string> loadOutgoingParticipantIDs(CloudKitCoupleSpaceService& service,
                                                    const std::string& memberID,
                                                    const std::vector<std::string>& storedIDs,
                                                    const platform::CancellationToken& cancellation) {
    try {
        return fetchOutgoingShareParticipantIDs(service, memberID, cancellation);
    } catch (const std::exception&) {
        return storedIDs;
    }
}

void acceptFoundInvite(const SettingsTabPairingState& state, const SettingsTabInviteEnvironment& environment,
                       const platform::cloudkit::ShareMetadata& metadata) {
    auto& settings = environment.pairing.settings;
    const std::string owner = metadata.share.recordID().zoneID.ownerName;
    if (PairingRules::wouldReplaceCurrentPairing(owner, settings.partnerShareOwnerID().get(),
                                                 settings.outgoingShareParticipantIDs().get())) {
        handleIncomingShareMetadata(metadata, environment.incomingShares);
        return;
    }
    settings.setShareAcceptanceFailureMessage(std::nullopt);
    settings.setAcceptingShareOwnerID(platform::text::trimmedOrNil(owner));
    state.isAcceptingInviteLink.set(true);
    environment.pairing.workers.start(
        [environment, metadata, owner](const platform::CancellationToken&) {
            acceptIncomingShare(metadata, owner, environment.incomingShares);
        },
        // A failure's notice has carried its message to the card already.
        [state](const CallResult<void>&) { state.isAcceptingInviteLink.set(false); });
}

platform::ui::Presentation inviteOnlyNotice(const SettingsTabPairingState& state, AppLanguage language) {
    const TextPairs t{language == AppLanguage::chinese};
    const auto noticed = state.inviteOnlyNoticeShare.get();
    platform::ui::Binding<bool> isPresented([state] { return state.inviteOnlyNoticeShare.get().has_value(); },
                                            [state](bool shown) {
                                                if (!shown)
                                                    state.inviteOnlyNoticeShare.set(std::nullopt);
                                            });
    std::vector<platform::ui::AlertButton> buttons{
        {t("Add Partner", "添加对方"), platform::ui::ButtonRole::none,
         [state, noticed] {
             if (noticed)
                 state.preparedShare.set(noticed);
         }},
        {t("Cancel", "取消"), platform::ui::ButtonRole::cancel, {}}};
    return platform::ui::alert(
        t("Add by phone number or email", "用手机号或邮箱添加"), isPresented, std::move(buttons),
        t("For when your partner's request to join doesn't reach you. On the next screen, add the phone "
          "number or "
          "email of their Apple Account, then send the invitation. Only that account can open it.",
          "对方的加入请求一直没到时用这个办法：在下一步添加对方 Apple "
          "账户的手机号或邮箱，再把邀请发出去。只有那个账户能打开。"));
}

} // namespace tandri::SettingsTabInviteLookUp
