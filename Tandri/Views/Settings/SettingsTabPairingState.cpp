/*
 * Builds the set of state cells the pairing actions share, in two forms: of() asks the view
 * context for the tab's cells by key, and detached() makes free-standing ones with the same
 * starting values. Code that takes a SettingsTabPairingState works with either. Both begin at
 * rest, with flags off, optionals empty and the report idle.
 */
#include "Tandri/Views/Settings/SettingsTabPairingState.h"

namespace tandri {

// The error cell is passed in because other parts of the tab write to it too; the pairing actions
// then share one message line with them.
SettingsTabPairingState
SettingsTabPairingState::of(platform::ui::ViewContext& context,
                            platform::ui::State<std::optional<std::string>> errorMessage) {
    // The strings are the keys the cells are found by, so they have to stay distinct within the
    // view. The preparation work is kept under a key as well, but the struct receives the cell's
    // value, not the cell.
    return {context.state("isPreparingShare", false),
            context.state("activeSharePreparationID", std::optional<std::string>{}),
            context.state("inviteDraft", std::optional<PairingInviteDraft>{}),
            context.state("preparedShare", std::optional<PreparedCloudShare>{}),
            context.state("pendingAppleSharingShare", std::optional<PreparedCloudShare>{}),
            context.state("inviteOnlyNoticeShare", std::optional<PreparedCloudShare>{}),
            std::move(errorMessage),
            context.state("pairingShareFailure", std::optional<PairingShareFailure>{}),
            context.state("isCheckingCloudKitAccount", false),
            context.state("cloudKitDiagnosticMessage", std::optional<std::string>{}),
            context.state("isAcceptingInviteLink", false),
            context.state("pairingReportState", PairingReportState::idle),
            context.state("isStoppingShare", false),
            context.state("isDeletingICloudData", false),
            context.state("sharePreparationWork", SharePreparationWork{}).get()};
}

// Needs no view context. The error line is a new cell here too, so messages written to it do not
// reach a tab's own line.
SettingsTabPairingState SettingsTabPairingState::detached() {
    return {platform::ui::detachedState(false),
            platform::ui::detachedState(std::optional<std::string>{}),
            platform::ui::detachedState(std::optional<PairingInviteDraft>{}),
            platform::ui::detachedState(std::optional<PreparedCloudShare>{}),
            platform::ui::detachedState(std::optional<PreparedCloudShare>{}),
            platform::ui::detachedState(std::optional<PreparedCloudShare>{}),
            platform::ui::detachedState(std::optional<std::string>{}),
            platform::ui::detachedState(std::optional<PairingShareFailure>{}),
            platform::ui::detachedState(false),
            platform::ui::detachedState(std::optional<std::string>{}),
            platform::ui::detachedState(false),
            platform::ui::detachedState(PairingReportState::idle),
            platform::ui::detachedState(false),
            platform::ui::detachedState(false),
            SharePreparationWork{}};
}

} // namespace tandri
