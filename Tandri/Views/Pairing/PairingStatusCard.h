#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Cloud/ICloudAvailabilityProblem.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sharing/PairingGuideState.h"
#include "Tandri/Sharing/PairingStatus.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// The card at the top of the Us tab: where the pairing stands and the next
// step. It keeps no state and starts nothing: the tab gives every value, and
// the card only chooses what to show and which action a tap calls.
struct PairingStatusCard {
    PairingStatus status = PairingStatus::notPaired;
    std::optional<platform::Date> pairingDate;
    std::string partnerName;
    std::string syncStatusText;
    bool isCloudKitEnabled = true;
    bool isPreparingShare = false;
    bool isCheckingCloudKitAccount = false;
    bool isSyncing = false;
    std::optional<std::string> cloudKitDiagnosticMessage;
    std::optional<ICloudAvailabilityPolicy::Problem> iCloudProblem;
    bool isAcceptingInviteLink = false;
    std::optional<std::string> inviteLinkMessage;
    std::optional<PairingGuideState> guideState;
    std::optional<std::string> guidePartnerName;
    std::function<void()> onStartPairing;
    std::function<void()> onShowInviteHelp;
    std::function<void()> onPasteInviteLink;
    std::function<void()> onCheckCloudKitStatus;
    std::function<void()> onSync;
    std::function<void()> onEditMyAvatar;
    std::function<void()> onEditPartnerAvatar;
    std::function<void()> onHideCloudKitDiagnostic;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // What the reminder share control hands over, for the partner who has yet to send a link back.
    static std::string reminderText(AppLanguage language);
};

} // namespace tandri
