#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/UI/State.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Sharing/PreparedCloudShare.h"
#include "Tandri/Views/Pairing/PairingInviteDraft.h"
#include "Tandri/Views/Settings/PairingReportState.h"
#include "Tandri/Views/Settings/SharePreparationWork.h"

#include <exception>
#include <optional>
#include <string>

namespace tandri {

// The last failed share preparation: what the user was shown and the error
// behind it, for the pairing report.
struct PairingShareFailure {
    std::string message;
    std::exception_ptr error;

    bool operator==(const PairingShareFailure& other) const {
        return message == other.message && error == other.error;
    }
};

// The settings tab's view state that its pairing actions read and write.
// Each field is one of the tab's state cells, so a write redraws the tab.
struct SettingsTabPairingState {
    platform::ui::State<bool> isPreparingShare;
    // The one preparation whose outcome may still be applied.
    platform::ui::State<std::optional<std::string>> activeSharePreparationID;
    platform::ui::State<std::optional<PairingInviteDraft>> inviteDraft;
    // Shown in the system sharing panel.
    platform::ui::State<std::optional<PreparedCloudShare>> preparedShare;
    // For the sharing panel once the letter sheet has closed.
    platform::ui::State<std::optional<PreparedCloudShare>> pendingAppleSharingShare;
    // An invite-only share nobody accepted yet: the notice instead of the panel.
    platform::ui::State<std::optional<PreparedCloudShare>> inviteOnlyNoticeShare;
    platform::ui::State<std::optional<std::string>> errorMessage;
    platform::ui::State<std::optional<PairingShareFailure>> pairingShareFailure;
    platform::ui::State<bool> isCheckingCloudKitAccount;
    // The last account check's text, until hidden.
    platform::ui::State<std::optional<std::string>> cloudKitDiagnosticMessage;
    // A pasted link is being looked up or its share accepted.
    platform::ui::State<bool> isAcceptingInviteLink;
    // An unpairing or a deletion of the iCloud data runs; no preparation starts meanwhile.
    platform::ui::State<bool> isStoppingShare;
    platform::ui::State<bool> isDeletingICloudData;
    // The preparations' cloud work still under way.
    SharePreparationWork preparationWork;
    platform::ui::State<PairingReportState> pairingReportState;

    // The cells of the view being built; the error line is the tab's own.
    static SettingsTabPairingState of(platform::ui::ViewContext& context,
                                      platform::ui::State<std::optional<std::string>> errorMessage);
    // Cells of no view, for a tab's state made outside a render.
    static SettingsTabPairingState detached();
};

} // namespace tandri
