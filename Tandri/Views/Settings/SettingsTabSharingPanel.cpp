/*
 * Presents the system sharing panel for a prepared share and feeds its outcome back into the tab's
 * state and the settings. The panel hangs on the `preparedShare` cell and gets three callbacks,
 * for a failure, a saved share and the end of sharing. A save passes through `recordSavedShare`,
 * which decides whether it counts as the link sent back to the partner. The end of sharing runs
 * the same local clean-up that unpairing uses.
 */
#include "Tandri/Views/Settings/SettingsTabSharingPanel.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Settings/CloudSharingPanel.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "Tandri/Views/Settings/SettingsUnpairing.h"

#include <algorithm>

namespace tandri::SettingsTabSharingPanel {

namespace cloudkit = platform::cloudkit;

void recordSavedShare(SettingsStore& settings, const cloudkit::Record& share) {
    const auto& info = share.share();
    const bool invitesSomeone =
        std::any_of(info.participants().begin(), info.participants().end(),
                    [](const cloudkit::ShareParticipant& participant) {
                        return participant.role != cloudkit::ShareParticipantRole::owner;
                    });
    // A share that holds only its owner reaches nobody, so it records nothing. The stored ID is
    // what `SettingsTabView::guideState` compares with the partner's to move the guide from
    // `linkSentBack` to `linkBackAccepted`.
    if (info.publicPermission() == cloudkit::ShareParticipantPermission::none && invitesSomeone &&
        SettingsTabView::pairingStatus(settings) == PairingStatus::waitingForYouToShare)
        settings.setSentInviteBackToOwnerID(settings.partnerShareOwnerID().get());
}

platform::ui::Presentation sheet(const SettingsTabPairingState& state,
                                 std::shared_ptr<SettingsStore> settings,
                                 platform::persistence::ModelContext& context, AppLanguage language) {
    // The context is captured by reference and must outlive the panel, while the settings are kept
    // alive by the shared pointer.
    const auto content = [state, settings, &context, language](const PreparedCloudShare& share) {
        return platform::ui::view(CloudSharingPanel{
            share,
            [state, language](const std::string& message) {
                state.errorMessage.set(KovaltStrings{language}.cloudKitShareFailed(message));
            },
            [settings](const cloudkit::Record& saved) { recordSavedShare(*settings, saved); },
            [state, settings, &context] {
                SettingsUnpairing::clearLocalPairing(state, *settings, context);
            }});
    };
    return platform::ui::sheet<PreparedCloudShare>(
        state.preparedShare.binding(), [](const PreparedCloudShare& share) { return share.id; }, content);
}

} // namespace tandri::SettingsTabSharingPanel
