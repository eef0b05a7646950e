/*
 * Assembles the pairing part of the settings tab as a list of rows drawn straight on the page.
 * Each draw takes a snapshot of the settings store and the pairing state into a status card, and
 * the card's handlers lead back out to sheets, the pairing flow and the sync request. Rows that
 * need the pairing environment are added when it is present, and the error and report rows when
 * there is something to show. Handlers capture copies or handles instead of the inputs, because
 * the inputs hold references that are good just for the draw.
 */
#include "Tandri/Views/Settings/SettingsPairingSection.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/PairingStatusCard.h"
#include "Tandri/Views/Pairing/ShareAccessRequestPanel.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Settings/PairingReport.h"
#include "Tandri/Views/Settings/PairingReportDevice.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "Tandri/Views/Style/TandriPageHeader.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// A row of the pairing section: on the page itself, with its own insets.
ListRowStyle pageRow(EdgeInsets insets) {
    return ListRowStyle{insets, true, true};
}

// Values are read once, here, so the card shows the state as of this draw; a handler that needs
// the current state must read it again at the tap, as onSync does. The two handlers made by
// withPairingEnvironment are empty functions when there is no environment.
PairingStatusCard pairingCard(ViewContext& context, const SettingsPairingSectionInputs& inputs) {
    SettingsStore& settings = *inputs.screen.settings;
    const AppLanguage language = viewLanguage(context);
    const auto& pairingState = inputs.pairingState;
    // Copied out so that the sheet handlers below can capture it by value and not reach into
    // inputs after the draw.
    const auto presentSheet = inputs.presentSheet;
    return PairingStatusCard{
        .status = SettingsTabView::pairingStatus(settings),
        .pairingDate = settings.pairingDate().get(),
        .partnerName = settings.partnerDisplayNameWithNote(),
        .syncStatusText = SettingsTabView::syncStatusText(settings, language, context.environment(localeKey),
                                                          viewCalendar(context)->timeZone()),
        .isPreparingShare = pairingState.isPreparingShare.get(),
        .isCheckingCloudKitAccount = pairingState.isCheckingCloudKitAccount.get(),
        .isSyncing = settings.syncPhase().get() == SyncPhase::syncing,
        .cloudKitDiagnosticMessage = pairingState.cloudKitDiagnosticMessage.get(),
        .iCloudProblem = inputs.state.iCloudProblem.get(),
        .isAcceptingInviteLink = pairingState.isAcceptingInviteLink.get(),
        .inviteLinkMessage = settings.shareAcceptanceFailureMessage().get(),
        .guideState = SettingsTabView::guideState(settings),
        .guidePartnerName = SettingsTabView::guidePartnerName(settings),
        .onStartPairing = inputs.startPairing,
        .onShowInviteHelp = [presentSheet] { presentSheet(SettingsSheet::inviteHelp); },
        .onPasteInviteLink =
            withPairingEnvironment(inputs.pairing,
                                   [presentSheet](const SettingsTabPairingEnvironment& environment) {
                                       // The card shows this message as inviteLinkMessage, so the
                                       // last attempt's failure is cleared before the sheet opens;
                                       // otherwise it would still stand there during the new
                                       // attempt.
                                       environment.settings.setShareAcceptanceFailureMessage(std::nullopt);
                                       presentSheet(SettingsSheet::acceptInvite);
                                   }),
        .onCheckCloudKitStatus =
            withPairingEnvironment(inputs.pairing,
                                   [pairingState](const SettingsTabPairingEnvironment& environment) {
                                       SettingsTabPairing::checkCloudKitStatus(pairingState, environment);
                                   }),
        .onSync =
            [settingsHandle = inputs.screen.settings, requestSync = inputs.requestSync,
             actor = inputs.screen.mainActor] {
                // The phase is read at the tap, not at the draw, so a sync that began in between
                // isn't asked for twice. An empty requestSync is skipped here, since calling an
                // empty std::function throws. The request is posted to the main actor and does not
                // run inside the tap.
                if (settingsHandle->syncPhase().get() != SyncPhase::syncing && requestSync)
                    actor->post(requestSync);
            },
        .onEditMyAvatar = [presentSheet] { presentSheet(SettingsSheet::myAvatar); },
        .onEditPartnerAvatar = [presentSheet] { presentSheet(SettingsSheet::partnerAvatar); },
        .onHideCloudKitDiagnostic =
            [pairingState] { pairingState.cloudKitDiagnosticMessage.set(std::nullopt); }};
}

} // namespace

Node settingsPairingSection(ViewContext& context, const SettingsPairingSectionInputs& inputs) {
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const auto& pairing = inputs.pairing;
    const auto& pairingState = inputs.pairingState;
    const PairingStatusCard card = pairingCard(context, inputs);

    // They stand on the page itself, not in a grouped card.
    std::vector<Node> rows{
        view(TandriPageHeader{chinese ? "我们" : "Us",
                              std::string(chinese ? "配对、共享与设置" : "Pairing, sharing & settings")})
            .listRowStyled(pageRow(EdgeInsets{8, 0, 0, 0})),
        view(card).listRowStyled(pageRow(EdgeInsets{8, 0, 8, 0}))};
    // The panel takes its service, inbox, defaults and languages from the pairing environment, so
    // without one the row is left out altogether.
    if (pairing)
        rows.push_back(
            view(ShareAccessRequestPanel{std::make_shared<const ShareAccessRequestPanelDependencies>(
                     ShareAccessRequestPanelDependencies{
                         pairing->cloudService, inputs.requestSync, pairing->inbox, pairing->defaults,
                         platform::NotificationCenter::defaultCenter(), pairing->preferredLanguages})})
                .listRowStyled(pageRow(EdgeInsets{0, 0, 8, 0})));
    if (const auto error = inputs.state.errorMessage.get())
        rows.push_back(text(*error)
                           .fontStyle(Font::of(TextStyle::footnote))
                           .foregroundColor(TandriPalette::danger())
                           .listRowStyled(pageRow(EdgeInsets{0, 8, 4, 8}))
                           .accessibilityIdentifier("settings-error-message"));
    // The row needs both an environment and a button from pairingReportButton, which may return
    // none. The failure, locale, languages and time zone are captured now, so the report describes
    // the failure that was on screen at this draw even if the state changes before the tap.
    if (pairing)
        if (auto report = PairingReport::pairingReportButton(
                pairingState, language,
                [pairingState, pairing = *pairing, failure = pairingState.pairingShareFailure.get(),
                 device = platform::DeviceEnvironment{nullptr, context.environment(deviceLocaleKey),
                                                      context.environment(preferredLanguagesKey),
                                                      viewCalendar(context)->timeZone()}] {
                    // The process information and system identity are read at the tap, unlike the
                    // captured device values. With no recorded failure the report gets a null
                    // error.
                    PairingReport::collectPairingReport(
                        pairingState, pairing, failure ? failure->error : nullptr,
                        makePairingReportDevice(platform::ProcessInfo::current(), SystemIdentity::current(),
                                                device));
                }))
            rows.push_back(std::move(*report).listRowStyled(pageRow(EdgeInsets{0, 8, 4, 8})));
    return section({}, std::move(rows)).identified("pairing");
}

} // namespace tandri
