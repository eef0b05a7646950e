#include "Tandri/Views/Settings/SettingsTabPairingState.h"

namespace tandri {

namespace {

template <class T> platform::ui::State<T> detachedCell(T initial) {
    return platform::ui::State<T>(std::make_shared<typename platform::ui::State<T>::Cell>(
        typename platform::ui::State<T>::Cell{std::move(initial), {}}));
}

} // namespace

SettingsTabPairingState
SettingsTabPairingState::of(platform::ui::ViewContext& context,
                            platform::ui::State<std::optional<std::string>> errorMessage) {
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
            context.state("isStoppingShare", false),
            context.state("isDeletingICloudData", false),
            context.state("sharePreparationWork", SharePreparationWork{}).get(),
            context.state("pairingReportState", PairingReportState::idle)};
}

SettingsTabPairingState SettingsTabPairingState::detached() {
    return {detachedCell(false),
            detachedCell(std::optional<std::string>{}),
            detachedCell(std::optional<PairingInviteDraft>{}),
            detachedCell(std::optional<PreparedCloudShare>{}),
            detachedCell(std::optional<PreparedCloudShare>{}),
            detachedCell(std::optional<PreparedCloudShare>{}),
            detachedCell(std::optional<std::string>{}),
            detachedCell(std::optional<PairingShareFailure>{}),
            detachedCell(false),
            detachedCell(std::optional<std::string>{}),
            detachedCell(false),
            detachedCell(false),
            detachedCell(false),
            SharePreparationWork{},
            detachedCell(PairingReportState::idle)};
}

} // namespace tandri
