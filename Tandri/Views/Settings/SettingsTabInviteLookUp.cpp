/*
 * Carries an invite link from the sheet where it is entered to an accepted share. A look-up
 * fetches the share's metadata and returns its outcome as a value, along with anything that has to
 * be stored; a separate settling step then applies that to the settings and the tab's state.
 * Accepting is a later step, which either hands the share over when it would replace the current
 * pairing or runs the acceptance on a worker. The isAcceptingInviteLink flag marks both the
 * look-up and the acceptance as busy, so each path that sets it must also clear it.
 */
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

// Wires the sheet's callbacks to the functions below. They capture the state, environment and
// service by value, because they run long after this call; settings is held by reference and must
// outlive the sheet.
AcceptInviteLinkSheet acceptInviteLinkSheet(const SettingsTabPairingState& state,
                                            const SettingsTabInviteEnvironment& environment) {
    auto& settings = environment.pairing.settings;
    const auto service = environment.pairing.cloudService();
    const AppLanguage messageLanguage =
        resolveAppLanguage(environment.pairing.defaults, environment.pairing.preferredLanguages);
    // Both are copied from the store now, so the loader callback works on its own values and
    // doesn't read the store while it runs.
    const std::string memberID = settings.currentMemberID().get();
    const std::vector<std::string> storedIDs = settings.outgoingShareParticipantIDs().get();
    // The account is re-read after a failure only if somebody is there to show the answer.
    const bool readsAccount = static_cast<bool>(environment.showAccountStatus);
    return AcceptInviteLinkSheet{
        [state, environment, service, messageLanguage,
         readsAccount](const std::string& url, const platform::CancellationToken& cancellation) {
            auto found = lookUpInvite(*service, messageLanguage, url, readsAccount, cancellation);
            // The outcome is needed twice, by the sheet and inside found when settling, so it is
            // copied before found moves into the closure.
            auto result = found.result;
            return AcceptInviteLinkSheet::LookedUp{std::move(result),
                                                   [state, environment, url, found = std::move(found)] {
                                                       settleInviteLookUp(state, environment, url, found);
                                                   }};
        },
        [&settings](const std::string& ownerID) { return knownPartnerName(settings, ownerID); },
        [service, memberID, storedIDs](const platform::CancellationToken& cancellation) {
            return loadOutgoingParticipantIDs(*service, memberID, storedIDs, cancellation);
        },
        [state, environment](const platform::cloudkit::ShareMetadata& metadata) {
            acceptFoundInvite(state, environment, metadata);
        },
        [state] { state.isAcceptingInviteLink.set(true); }};
}

// Reports failures of the fetch, the account read and the join request as part of the returned
// value, not by throwing. It takes no settings or tab state, so whatever must be stored travels
// back in requestedOwners and accountStatus for settleInviteLookUp.
InviteLookUp lookUpInvite(CloudKitCoupleSpaceService& service, AppLanguage messageLanguage,
                          const std::string& url, bool readsAccount,
                          const platform::CancellationToken& cancellation) {
    std::optional<platform::cloudkit::ShareMetadata> metadata;
    try {
        metadata = fetchShareMetadata(service, url, cancellation);
    } catch (const std::exception& error) {
        logCloudKitSharingError("lookUpInvite failed error=" + diagnosticTextForCloudKitError(error));
        InviteLookUp found{ShareInvitationLinkPolicy::failure(error), std::nullopt, std::nullopt};
        // Of all the failures, just iCloudUnavailable says something about the account, so the
        // others skip the extra call.
        if (std::get<Failure>(found.result).kind() == Failure::Kind::iCloudUnavailable && readsAccount) {
            // The look-up's own failure is what the sheet shows; a failed re-read leaves the notice as it
            // was.
            try {
                found.accountStatus = service.accountStatus();
            } catch (const std::exception& readError) {
                logCloudKitSharingError("lookUpInvite account read failed error=" +
                                        diagnosticTextForCloudKitError(readError));
            }
        }
        return found;
    }
    // A stub means that this account isn't among the invited, so there is nothing to accept yet
    // and the owner is asked for access instead.
    if (isUninvitedShareMetadataStub(*metadata)) {
        std::optional<std::vector<std::string>> knownOwners;
        try {
            knownOwners = ShareAccessRequestSender::askToJoin(url, service, cancellation);
        } catch (const std::exception& error) {
            logCloudKitSharingError("lookUpInvite access request failed error=" +
                                    diagnosticTextForCloudKitError(error));
            return {Failure::other(userMessageForCloudKitError(error, messageLanguage)), std::nullopt,
                    std::nullopt};
        }
        // No list means that no request could be made, and the link is reported as invite-only. A
        // list that is present but empty still counts as a request and is passed on to be
        // remembered.
        if (!knownOwners)
            return {Failure::inviteOnly(), std::nullopt, std::nullopt};
        return {LookupOutcome{LookupOutcome::AccessRequested{}}, std::move(knownOwners), std::nullopt};
    }
    // The account that owns the share can't join it as a partner, so its own link is a failure and
    // not an invite.
    if (metadata->participantRole == platform::cloudkit::ShareParticipantRole::owner)
        return {Failure::ownLink(), std::nullopt, std::nullopt};
    return {LookupOutcome{LookupOutcome::Invite{*metadata}}, std::nullopt, std::nullopt};
}

// Applies what the look-up brought back. requestedOwners is set just for an access request and
// accountStatus just after a successful re-read, so for a plain invite this does no more than
// clear the busy flag.
void settleInviteLookUp(const SettingsTabPairingState& state, const SettingsTabInviteEnvironment& environment,
                        const std::string& url, const InviteLookUp& found) {
    if (found.accountStatus && environment.showAccountStatus)
        environment.showAccountStatus(*found.accountStatus);
    if (found.requestedOwners)
        ShareAccessRequestSender::rememberPendingRequest(url, *found.requestedOwners,
                                                         environment.pairing.settings);
    state.isAcceptingInviteLink.set(false);
}

// Looks for ownerID among the partner's share owner and the stored participants of the outgoing
// share. The note name is preferred to the synced name, and a match where both are missing gives
// no name.
std::optional<std::string> knownPartnerName(const SettingsStore& settings, const std::string& ownerID) {
    std::vector<std::string> known{settings.partnerShareOwnerID().get().value_or("")};
    const auto& participants = settings.outgoingShareParticipantIDs().get();
    known.insert(known.end(), participants.begin(), participants.end());
    for (const auto& id : known) {
        const std::string trimmed = platform::text::trimmed(id);
        // Stored IDs are trimmed but ownerID is compared as given: a stored \" abc \" matches
        // \"abc\". Blank entries are skipped, among them the one value_or adds for a missing
        // owner, so an empty ownerID matches nothing.
        if (!trimmed.empty() && trimmed == ownerID)
            return firstNonEmptyTrimmedName(settings.partnerNoteName().get(),
                                            settings.partnerSyncedDisplayName().get());
    }
    return std::nullopt;
}

// A failed fetch falls back to the IDs read when the sheet was built, so the caller gets a
// possibly older list and no error.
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
    // Replacing a pairing isn't done from here. The metadata goes to the general handler for
    // incoming shares, and the return leaves the failure message, the accepting owner and the busy
    // flag untouched.
    if (PairingRules::wouldReplaceCurrentPairing(owner, settings.partnerShareOwnerID().get(),
                                                 settings.outgoingShareParticipantIDs().get())) {
        handleIncomingShareMetadata(metadata, environment.incomingShares);
        return;
    }
    // The old message, the owner and the flag are set before the worker starts, so the card
    // already shows the new attempt and a quick completion can't be overwritten by a late set to
    // true.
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

// Builds the alert from the share held in inviteOnlyNoticeShare: the alert is up exactly while
// that holds a value.
platform::ui::Presentation inviteOnlyNotice(const SettingsTabPairingState& state, AppLanguage language) {
    const TextPairs t{language == AppLanguage::chinese};
    // Taken when the alert is built, because dismissing it clears the state. The Add Partner
    // handler uses this copy and so still has the share, whichever of the two runs first.
    const auto noticed = state.inviteOnlyNoticeShare.get();
    // Only dismissal is written back. A set to true is ignored, since there would be no share to
    // go with it.
    platform::ui::Binding<bool> isPresented([state] { return state.inviteOnlyNoticeShare.get().has_value(); },
                                            [state](bool shown) {
                                                if (!shown)
                                                    state.inviteOnlyNoticeShare.set(std::nullopt);
                                            });
    // Putting the share into preparedShare is what moves the flow on. Cancel needs no handler, as
    // the binding clears the notice on dismissal.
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
