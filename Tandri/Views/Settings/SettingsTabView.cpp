/*
 * Assembles the tab on each render and derives its pairing status and texts from the settings
 * store. The body first reads the environment and the state cells, then builds the action objects
 * and the optional pairing and unpairing environments, attaches the lifecycle, and only then
 * composes the sections and sheets. The pairing status isn't stored: the static functions work it
 * out from the settings each time, and other parts of the tab call them too. Actions write to the
 * settings or the state cells, and the next render shows the result.
 */
#include "Tandri/Views/Settings/SettingsTabView.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Event/ScreenServices.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Settings/SettingsCalendarSection.h"
#include "Tandri/Views/Settings/SettingsICloudProblemRefresh.h"
#include "Tandri/Views/Settings/SettingsMoreSection.h"
#include "Tandri/Views/Settings/SettingsPairingSection.h"
#include "Tandri/Views/Settings/SettingsProfileSection.h"
#include "Tandri/Views/Settings/SettingsSharingScopeSection.h"
#include "Tandri/Views/Settings/SettingsTabLifecycle.h"
#include "Tandri/Views/Settings/SettingsTabPairingSources.h"
#include "Tandri/Views/Settings/SettingsTabSheets.h"
#include "Tandri/Views/Settings/SettingsUnpairing.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/TandriReadableWidthModifier.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

// The stored partner always wins; the ID of the share being accepted is only a fallback. The test
// is whether a value is present, so a stored blank string still counts and hides the fallback.
std::optional<std::string> SettingsTabView::partnerOwnerID(const SettingsStore& settings) {
    if (const auto& owner = settings.partnerShareOwnerID().get())
        return owner;
    return settings.acceptingShareOwnerID().get();
}

// Uses the owner ID with its fallback, so a share still being accepted already counts towards the
// status before it is stored as the partner's.
PairingStatus SettingsTabView::pairingStatus(const SettingsStore& settings) {
    return PairingRules::derivePairingStatus(settings.hasStartedPairing().get(),
                                             settings.outgoingShareParticipantIDs().get(),
                                             partnerOwnerID(settings));
}

// Maps each pairing status to the guide's role and current step. The first three cases are the
// initiator's and don't depend on anything but the status; a finished pairing has no guide.
std::optional<PairingGuideState> SettingsTabView::guideState(const SettingsStore& settings) {
    switch (pairingStatus(settings)) {
    case PairingStatus::notPaired:
        return PairingGuideState{PairingGuideRole::initiator, PairingGuideStep::firstLinkSent, false};
    case PairingStatus::waitingForPartner:
        return PairingGuideState{PairingGuideRole::initiator, PairingGuideStep::firstLinkAccepted, false};
    case PairingStatus::waitingForPartnerToShare:
        return PairingGuideState{PairingGuideRole::initiator, PairingGuideStep::linkSentBack, false};
    case PairingStatus::waitingForYouToShare:
        // The receiver's step depends on whether the link was already sent back to this very
        // partner. An ID left from someone else doesn't match, so the step stays at
        // `linkSentBack`. The last flag is true only while the share is being accepted: with an
        // accepting ID "A", no stored partner and a sent-back ID "A", the result is
        // `linkBackAccepted` with the flag true.
        return PairingGuideState{
            PairingGuideRole::receiver,
            PairingRules::trimmedIDsMatch(partnerOwnerID(settings), settings.sentInviteBackToOwnerID().get())
                ? PairingGuideStep::linkBackAccepted
                : PairingGuideStep::linkSentBack,
            !settings.partnerShareOwnerID().get() && settings.acceptingShareOwnerID().get().has_value()};
    case PairingStatus::paired:
        return std::nullopt;
    }
    // Reached only when the status holds none of the enumerators above.
    return std::nullopt;
}

std::string SettingsTabView::syncStatusText(const SettingsStore& settings, AppLanguage language,
                                            const std::string& localeIdentifier,
                                            const platform::TimeZone& timeZone) {
    const bool chinese = language == AppLanguage::chinese;
    // A running sync takes precedence over the last sync time, so the old time isn't shown while a
    // newer one is on its way.
    if (settings.syncPhase().get() == SyncPhase::syncing)
        return chinese ? "正在同步已选日历..." : "Syncing selected calendars...";
    const auto& last = settings.lastSyncAt().get();
    if (!last)
        return chinese ? "尚未同步" : "Not synced yet";
    // No date style and a short time style, so an en_US reader sees something like "Last sync 3:05
    // PM".
    const auto formatter = platform::DateFormatter::withStyles(
        platform::FormatStyle::none, platform::FormatStyle::shortStyle, localeIdentifier, timeZone);
    return (chinese ? "上次同步 " : "Last sync ") + formatter.string(*last);
}

std::optional<ICloudAvailabilityPolicy::Problem>
SettingsTabView::iCloudProblem(platform::cloudkit::AccountStatus status) {
    using ICloudAvailabilityPolicy::Problem;
    using platform::cloudkit::AccountStatus;
    // Statuses not named here give no problem, so one added later stays silent until it gets its
    // own case.
    switch (status) {
    case AccountStatus::restricted:
        return Problem::restricted;
    case AccountStatus::noAccount:
        return Problem::unavailableForApp;
    case AccountStatus::temporarilyUnavailable:
        return Problem::needsReauthentication;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> SettingsTabView::guidePartnerName(const SettingsStore& settings) {
    return firstNonEmptyTrimmedName(settings.partnerNoteName().get(),
                                    settings.partnerSyncedDisplayName().get());
}

// The strings must equal the identities given to the sections: "calendarAccess" is set in `body`,
// and changing one without the other would leave the scroll without a target. Every focus other
// than calendar access leads to the pairing section.
std::string SettingsTabView::sectionID(SettingsFocusTarget target) {
    return target == SettingsFocusTarget::calendarAccess ? "calendarAccess" : "pairing";
}

Node SettingsTabView::body(ViewContext& context) const {
    const auto settingsHandle = context.environment(settingsKey);
    SettingsStore& settings = *settingsHandle;
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const auto calendar = viewCalendar(context);
    const ScreenServices screen = ScreenServices::from(context);

    const SettingsTabState state = SettingsTabState::of(context);
    const auto scrollTarget = context.state("scrollTarget", std::optional<ScrollTarget>{});
    // Read once for this render, so the profile, sharing scope and unpair sections agree with each
    // other. Callbacks that run later read the status anew.
    const PairingStatus status = pairingStatus(settings);
    const auto openURL = context.environment(openURLKey);
    const SettingsCalendarActions calendarActions{state,
                                                  settings,
                                                  screen.services->calendarAccess(),
                                                  *screen.mainActor,
                                                  [openURL](const platform::Url& url) { openURL(url); },
                                                  context.environment(cloudCallWorkersKey)};
    // The requests are sorted by creation time and feed the history scope below, which both the
    // sharing scope section and the history request sheet rely on.
    const auto accessRequests =
        liveQuery(context, *screen.modelContext,
                  FetchDescriptor<CalendarAccessRequest>().sortBy(&CalendarAccessRequest::createdAt));
    const HistoryScope scope = HistoryScope::of(accessRequests, settings, calendar);

    // The cloud service is passed as a function, so rendering the tab doesn't call
    // `cloudKitService()`; the call waits until the function is invoked.
    const SettingsICloudProblemRefresh iCloudProblemRefresh{
        state.iCloudProblem, SettingsICloudProblemRefresh::generationOf(context), screen.settings,
        [services = screen.services] { return services->cloudKitService(); }, screen.workers};
    // The pairing state takes over this tab's error cell, so pairing and calendar failures write
    // to the same line and the latest one replaces the earlier.
    const SettingsTabPairingState pairingState = SettingsTabPairingState::of(context, state.errorMessage);
    const auto sources = context.environment(settingsTabPairingSourcesKey);
    // Stays empty without the pairing sources. Everything below that takes it, from the rows to
    // the sheets, must handle that case.
    std::optional<SettingsTabPairingEnvironment> pairing;
    if (sources)
        pairing.emplace(SettingsTabPairingEnvironment{
            settings, [services = screen.services] { return services->cloudKitService(); }, sources->prewarm,
            ShareAccessRequestInbox::shared(), sources->defaults, context.environment(preferredLanguagesKey),
            calendar, *screen.mainActor, *context.environment(cloudCallWorkersKey)});
    const auto startPairing =
        withPairingEnvironment(pairing, [pairingState](const SettingsTabPairingEnvironment& environment) {
            SettingsTabPairing::startPairing(pairingState, environment, false);
        });
    // A send-back action supplied by the owner of this view goes before the tab's own
    // `startPairing`.
    SettingsTabLifecycle{focus,
                         scrollTarget,
                         calendarActions,
                         iCloudProblemRefresh,
                         screen,
                         calendar,
                         startSendBackLetter ? startSendBackLetter : startPairing,
                         scenePhase}
        .attach(context);

    const auto presentSheet = [sheet = state.activeSettingsSheet](SettingsSheet which) { sheet.set(which); };
    const auto requestSync = context.environment(requestSyncKey);
    // The date is recorded before the sheet opens, because the sheet reads it when it is built and
    // would otherwise fall back to the start of the current day. The status is checked at the tap,
    // as it may have changed since the render.
    const auto openHistoryRequest = [state, screen, calendar] {
        if (pairingStatus(*screen.settings) != PairingStatus::notPaired)
            screen.settings->recordPairingDateIfMissing(screen.clock->now(), *calendar);
        state.activeSettingsSheet.set(SettingsSheet::historyRequest);
    };
    // Without the pairing actions' environment or the gate the unpairing and the deletion do nothing.
    const auto gate = context.environment(syncGateKey);
    // Copies the pairing environment and also needs the gate, since unpairing has to hold off
    // syncs while it runs.
    std::optional<SettingsUnpairingEnvironment> unpairing;
    if (pairing && gate)
        unpairing.emplace(SettingsUnpairingEnvironment{*pairing, *gate, *screen.modelContext});
    const auto showStopSharingConfirmation = context.state("showStopSharingConfirmation", false);

    std::vector<Node> sections{
        settingsPairingSection(
            context, {state, pairingState, pairing, screen, startPairing, presentSheet, requestSync}),
        settingsProfileSection(
            settings, language, status, [presentSheet] { presentSheet(SettingsSheet::myAvatar); },
            [presentSheet] { presentSheet(SettingsSheet::partnerAvatar); })
            .identified("profile"),
        settingsLanguageSection(settings, language).identified("language"),
        settingsCalendarsSection(calendarActions, language).identified("calendarAccess")};
    // Any started pairing is enough, not only a finished one: while waiting for the partner, both
    // this section and the unpair button are shown, so a pending invite can be withdrawn too.
    if (status != PairingStatus::notPaired)
        sections.push_back(
            settingsSharingScopeSection(scope, state.accessRequestMessage.get(), chinese, openHistoryRequest)
                .identified("sharingScope"));
    sections.push_back(settingsMoreSection(KovaltStrings{language}, pairingState, unpairing));
    if (status != PairingStatus::notPaired)
        sections.push_back(
            section({}, nodes(SettingsUnpairing::unpairButton(language, pairingState.isStoppingShare,
                                                              showStopSharingConfirmation)
                                  .accessibilityIdentifier("settings-unpair-button")))
                .identified("unpair"));

    // Holds references to locals of this function, so it must not be kept beyond this call. The
    // fields are set by position and must follow the order in the header.
    const SettingsTabSheetsInputs sheets{state,     pairingState, pairing,
                                         unpairing, sources,      screen,
                                         calendar,  scope,        iCloudProblemRefresh,
                                         language,  requestSync,  showStopSharingConfirmation};
    // The active sheet is attached to the list itself, and the pairing sheets and the alert are
    // then wrapped around the result. A pull to refresh does nothing when no sync request is
    // supplied.
    Node content = list(std::move(sections))
                       .listStyled(ListStyle::insetGrouped)
                       .scrolledTo(scrollTarget.get())
                       .refreshable([requestSync] {
                           if (requestSync)
                               requestSync();
                       })
                       .navigationTitled(chinese ? "设置" : "Settings")
                       .navigationBarHiddenIf()
                       .present(settingsTabSheet(sheets))
                       .accessibilityIdentifier("settings-list");
    content = presentingSettingsTabPairingSheets(std::move(content), sheets);
    return tandriReadableWidth(std::move(content)).background(TandriPalette::background());
}

} // namespace tandri
