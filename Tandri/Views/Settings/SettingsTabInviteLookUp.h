#pragma once

#include "Platform/CloudKit/UserAccount.h"
#include "Platform/UI/Node.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Views/Pairing/AcceptInviteLinkSheet.h"
#include "Tandri/Views/Settings/SettingsTabPairing.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What opening a pasted invite link works with beyond the pairing actions'.
struct SettingsTabInviteEnvironment {
    SettingsTabPairingEnvironment pairing;
    IncomingShareEnvironment& incomingShares;
    // The tab's iCloud notice, given the account as a failed look-up read it again; main actor.
    std::function<void(platform::cloudkit::AccountStatus)> showAccountStatus;
};

// What the tab's look-up found away from the main actor, for the main actor to apply.
struct InviteLookUp {
    AcceptInviteLinkSheet::LookupResult result;
    // The share's zone owners known when a request to join it went out.
    std::optional<std::vector<std::string>> requestedOwners;
    // The account, read again when the look-up found iCloud unavailable.
    std::optional<platform::cloudkit::AccountStatus> accountStatus;
};

// The Us tab's side of the accept-invite sheet and the invite-only notice.
namespace SettingsTabInviteLookUp {

// The sheet with the tab's four closures, built on the main actor from the
// settings as they stand; its look-ups run away from the main actor.
AcceptInviteLinkSheet acceptInviteLinkSheet(const SettingsTabPairingState& state,
                                            const SettingsTabInviteEnvironment& environment);

// Away from the main actor, changing nothing there. A link the user is not
// yet let into becomes a request to join its share.
InviteLookUp lookUpInvite(CloudKitCoupleSpaceService& service, AppLanguage messageLanguage,
                          const std::string& url, bool readsAccount,
                          const platform::CancellationToken& cancellation);
// On the main actor, before the sheet shows the outcome: the card settles
// and a request sent is remembered.
void settleInviteLookUp(const SettingsTabPairingState& state, const SettingsTabInviteEnvironment& environment,
                        const std::string& url, const InviteLookUp& found);
// The partner's name for the recorded partner or someone who joined the own share, else none.
std::optional<std::string> knownPartnerName(const SettingsStore& settings, const std::string& ownerID);
// Away from the main actor: the fetched participants, or the stored ones when the fetch fails.
std::vector<std::string> loadOutgoingParticipantIDs(CloudKitCoupleSpaceService& service,
                                                    const std::string& memberID,
                                                    const std::vector<std::string>& storedIDs,
                                                    const platform::CancellationToken& cancellation);
// A share of someone other than the recorded partner waits for the user's confirmation.
void acceptFoundInvite(const SettingsTabPairingState& state, const SettingsTabInviteEnvironment& environment,
                       const platform::cloudkit::ShareMetadata& metadata);
// Up while an invite-only share waits for the sharing panel: how to add the partner by phone or e-mail.
platform::ui::Presentation inviteOnlyNotice(const SettingsTabPairingState& state, AppLanguage language);

} // namespace SettingsTabInviteLookUp
} // namespace tandri
