/*
 * Builds the tab's modal content from the inputs of one render. `settingsTabSheet` turns the
 * single active-sheet cell into a view, while `presentingSettingsTabPairingSheets` wraps the list
 * in the presentations that hang on the pairing state's own cells, and in the unpair alert. The
 * inputs are mostly references to the caller's locals, so the closures here copy what they need.
 * Actions taken in a sheet go back through the state cells, the pairing functions or a post to the
 * main actor.
 */
#include "Tandri/Views/Settings/SettingsTabSheets.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/InviteLinkHelpSheet.h"
#include "Tandri/Views/Pairing/PairingInviteSheet.h"
#include "Tandri/Views/Settings/HistoryRequestSheet.h"
#include "Tandri/Views/Settings/HistoryRequestSubmission.h"
#include "Tandri/Views/Settings/SettingsProfileSection.h"
#include "Tandri/Views/Settings/SettingsTabInviteLookUp.h"
#include "Tandri/Views/Settings/SettingsTabSharingPanel.h"
#include "Tandri/Views/Settings/SettingsTabView.h"

namespace tandri {

using namespace platform::ui;

Presentation settingsTabSheet(const SettingsTabSheetsInputs& inputs) {
    const HistoryRequestSubmission submission{inputs.state, inputs.screen, inputs.scope};
    // The closure leaves this function inside the presentation, so it copies single members out of
    // `inputs` instead of capturing the struct, whose references point at locals of the render.
    const auto content = [screen = inputs.screen, calendar = inputs.calendar, submission,
                          pairingState = inputs.pairingState, pairing = inputs.pairing,
                          sources = inputs.sources, iCloudProblemRefresh = inputs.iCloudProblemRefresh,
                          language = inputs.language,
                          requestSync = inputs.requestSync](const SettingsSheet& sheet) -> Node {
        if (sheet == SettingsSheet::inviteHelp)
            return view(InviteLinkHelpSheet{});
        if (sheet == SettingsSheet::myAvatar || sheet == SettingsSheet::partnerAvatar) {
            // A save asks for the sync in a later turn, as the card's sync button does.
            auto sync = [actor = screen.mainActor, requestSync] {
                if (requestSync)
                    actor->post(requestSync);
            };
            // The status is passed as a function, so the editor can read the current pairing
            // whenever it asks instead of keeping the value from when the sheet was built.
            return view(profileAvatarEditor(
                *screen.settings, language, sheet == SettingsSheet::partnerAvatar,
                [settings = screen.settings] { return SettingsTabView::pairingStatus(*settings); },
                std::move(sync)));
        }
        // The incoming shares' environment makes the cloud service, so only once a link is pasted.
        if (sheet == SettingsSheet::acceptInvite && pairing)
            return view(SettingsTabInviteLookUp::acceptInviteLinkSheet(
                pairingState, SettingsTabInviteEnvironment{
                                  *pairing, sources->incomingShares(),
                                  [iCloudProblemRefresh](platform::cloudkit::AccountStatus status) {
                                      iCloudProblemRefresh.applyRead(status);
                                  }}));
        // Also catches `acceptInvite` when there is no pairing environment: it skipped the branch
        // above and gets an empty stack.
        if (sheet != SettingsSheet::historyRequest)
            return vstack({});
        const auto& settings = *screen.settings;
        // Without a stored date the pairing counts from the start of the current day: opened at
        // 15:30, the sheet gets 00:00 of that day.
        const platform::Date pairingDate =
            settings.pairingDate().get().value_or(calendar->startOfDay(screen.clock->now()));
        const auto range = submission.scope.suggestedHistoryRange(screen.clock->now());
        return view(HistoryRequestSheet{
            pairingDate,
            [submission](platform::Date start, platform::Date end) { return submission.submit(start, end); },
            range.start, range.end});
    };
    return sheet<SettingsSheet>(
        inputs.state.activeSettingsSheet.binding(),
        [](const SettingsSheet& sheet) { return std::string(rawValue(sheet)); }, content);
}

Node presentingSettingsTabPairingSheets(Node content, const SettingsTabSheetsInputs& inputs) {
    const auto& pairingState = inputs.pairingState;
    if (inputs.pairing) {
        // Both callbacks hold their own copy of the letter, so they act on the one being shown
        // even if the draft cell has changed or been cleared by then.
        const auto letterContent = [pairingState,
                                    pairing = *inputs.pairing](const PairingInviteDraft& letter) -> Node {
            return view(PairingInviteSheet{
                letter, SettingsTabView::guidePartnerName(pairing.settings),
                [pairing, letter] { SettingsTabPairing::recordInviteSent(pairing, letter); },
                [pairingState, pairing, letter] {
                    SettingsTabPairing::useAppleSharingSheet(pairingState, pairing, letter);
                }});
        };
        // The letter and the sharing panel hang on different cells, `inviteDraft` and
        // `preparedShare`. The letter sheet's last argument, `presentPendingAppleSharing`, is the
        // step that leads from one to the other.
        content = std::move(content)
                      .present(sheet<PairingInviteDraft>(
                          pairingState.inviteDraft.binding(),
                          [](const PairingInviteDraft& letter) { return letter.id; }, letterContent,
                          [pairingState] { SettingsTabPairing::presentPendingAppleSharing(pairingState); }))
                      .present(SettingsTabSharingPanel::sheet(pairingState, inputs.screen.settings,
                                                              *inputs.screen.modelContext, inputs.language))
                      .present(SettingsTabInviteLookUp::inviteOnlyNotice(pairingState, inputs.language));
    }
    // Confirming starts the run on the main actor without waiting for it; without the gate it does nothing.
    std::function<void()> confirmUnpair;
    if (inputs.unpairing)
        confirmUnpair = [pairingState, unpairing = *inputs.unpairing] {
            unpairing.pairing.actor.post([pairingState, unpairing] {
                SettingsUnpairing::unpair(pairingState, pairingState.isStoppingShare, unpairing);
            });
        };
    // The alert is attached outside the pairing branch, so it is present with or without that
    // environment; only its confirm action can be empty.
    return std::move(content).present(SettingsUnpairing::unpairAlert(
        inputs.language, inputs.showStopSharingConfirmation, std::move(confirmUnpair)));
}

} // namespace tandri
