#include "Tandri/Views/Settings/SettingsTabView.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Settings/AppVersionText.h"
#include "Tandri/Settings/IcpFiling.h"
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Update/DirectDistributionUpdateRow.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Event/ScreenServices.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/Pairing/InviteLinkHelpSheet.h"
#include "Tandri/Views/Pairing/PairingInviteSheet.h"
#include "Tandri/Views/Pairing/PairingStatusCard.h"
#include "Tandri/Views/Pairing/ShareAccessRequestPanel.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Settings/DataRecoveryDeletion.h"
#include "Tandri/Views/Settings/DataRecoveryView.h"
#include "Tandri/Views/Settings/HistoryRequestSheet.h"
#include "Tandri/Views/Settings/HistoryRequestSubmission.h"
#include "Tandri/Views/Settings/PairingReport.h"
#include "Tandri/Views/Settings/PairingReportDevice.h"
#include "Tandri/Views/Settings/SettingsCalendarSection.h"
#include "Tandri/Views/Settings/SettingsICloudProblemRefresh.h"
#include "Tandri/Views/Settings/SettingsNavigationRow.h"
#include "Tandri/Views/Settings/SettingsProfileSection.h"
#include "Tandri/Views/Settings/SettingsTabInviteLookUp.h"
#include "Tandri/Views/Settings/SettingsTabPairingSources.h"
#include "Tandri/Views/Settings/SettingsTabSharingPanel.h"
#include "Tandri/Views/Settings/SettingsUnpairing.h"
#include "Tandri/Views/Settings/SharingScopeRow.h"
#include "Tandri/Views/Style/TandriPageHeader.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/TandriReadableWidthModifier.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "Tandri/Views/Style/WatchCoupleProfiles.h"

namespace tandri {

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

std::optional<std::string> SettingsTabView::partnerOwnerID(const SettingsStore& settings) {
    if (const auto& owner = settings.partnerShareOwnerID().get())
        return owner;
    return settings.acceptingShareOwnerID().get();
}

PairingStatus SettingsTabView::pairingStatus(const SettingsStore& settings) {
    return PairingRules::derivePairingStatus(settings.hasStartedPairing().get(),
                                             settings.outgoingShareParticipantIDs().get(),
                                             partnerOwnerID(settings));
}

std::optional<PairingGuideState> SettingsTabView::guideState(const SettingsStore& settings) {
    switch (pairingStatus(settings)) {
    case PairingStatus::notPaired:
        return PairingGuideState{PairingGuideRole::initiator, PairingGuideStep::firstLinkSent, false};
    case PairingStatus::waitingForPartner:
        return PairingGuideState{PairingGuideRole::initiator, PairingGuideStep::firstLinkAccepted, false};
    case PairingStatus::waitingForPartnerToShare:
        return PairingGuideState{PairingGuideRole::initiator, PairingGuideStep::linkSentBack, false};
    case PairingStatus::waitingForYouToShare:
        return PairingGuideState{
            PairingGuideRole::receiver,
            PairingRules::trimmedIDsMatch(partnerOwnerID(settings), settings.sentInviteBackToOwnerID().get())
                ? PairingGuideStep::linkBackAccepted
                : PairingGuideStep::linkSentBack,
            !settings.partnerShareOwnerID().get() && settings.acceptingShareOwnerID().get().has_value()};
    case PairingStatus::paired:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string SettingsTabView::syncStatusText(const SettingsStore& settings, AppLanguage language,
                                            const std::string& localeIdentifier,
                                            const platform::TimeZone& timeZone) {
    const bool chinese = language == AppLanguage::chinese;
    if (settings.syncPhase().get() == SyncPhase::syncing)
        return chinese ? "正在同步已选日历..." : "Syncing selected calendars...";
    const auto& last = settings.lastSyncAt().get();
    if (!last)
        return chinese ? "尚未同步" : "Not synced yet";
    const auto formatter = platform::DateFormatter::withStyles(
        platform::FormatStyle::none, platform::FormatStyle::shortStyle, localeIdentifier, timeZone);
    return (chinese ? "上次同步 " : "Last sync ") + formatter.string(*last);
}

std::optional<ICloudAvailabilityPolicy::Problem>
SettingsTabView::iCloudProblem(platform::cloudkit::AccountStatus status) {
    using ICloudAvailabilityPolicy::Problem;
    using platform::cloudkit::AccountStatus;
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

std::string SettingsTabView::sectionID(SettingsFocusTarget target) {
    return target == SettingsFocusTarget::calendarAccess ? "calendarAccess" : "pairing";
}

namespace {

// A row of the pairing section: on the page itself, with its own insets.
ListRowStyle pageRow(EdgeInsets insets) {
    return ListRowStyle{insets, true, true};
}

Node sharingScopeSection(const HistoryScope& scope, const std::optional<std::string>& footer, bool chinese,
                         std::function<void()> openHistoryRequest) {
    std::vector<Node> rows{
        view(SharingScopeRow{chinese ? "我共享给对方" : "Sharing My Calendar",
                             scope.sharingScopeText(true, std::nullopt)})
            .accessibilityIdentifier("settings-scope-mine"),
        view(SharingScopeRow{chinese ? "对方共享给我" : "Partner's Calendar",
                             scope.sharingScopeText(false, scope.partnerID)})
            .accessibilityIdentifier("settings-scope-partner"),
        view(SettingsNavigationRow{chinese ? "配对前历史" : "Pre-pairing history",
                                   scope.latestHistoryRequestSummary(), scope.historyAuthorizationText(),
                                   false, std::move(openHistoryRequest),
                                   symbolImage("clock.arrow.circlepath")})
            .disabledIf(!scope.pairingDate)
            .accessibilityIdentifier("settings-history-request-button")};
    if (footer)
        rows.push_back(text(*footer)
                           .fontStyle(Font::of(TextStyle::footnote))
                           .foregroundColor(TandriPalette::secondaryText())
                           .accessibilityIdentifier("settings-access-request-message"));
    return section(chinese ? "共享范围" : "Sharing Scope", std::move(rows));
}

Node moreSection(const KovaltStrings& strings, std::function<Node()> dataRecoveryPage) {
    const bool chinese = strings.isChinese();
    const auto valueRow = [](std::string title, std::string value) {
        return hstack({text(std::move(title)).foregroundColor(TandriPalette::primaryText()), spacer(8),
                       text(std::move(value)).foregroundColor(TandriPalette::secondaryText())});
    };
    std::vector<Node> rows{navigationLink(valueRow(chinese ? "数据与恢复" : "Data & Recovery",
                                                   chinese ? "排查、重置" : "Troubleshoot, reset"),
                                          std::move(dataRecoveryPage))
                               .accessibilityIdentifier("settings-data-recovery-link"),
                           valueRow(chinese ? "版本" : "Version", formatAppVersion())
                               .accessibilityIdentifier("settings-version"),
                           view(DirectDistributionUpdateRow{strings})};
    std::vector<Node> filing{text(chinese ? "APP 备案号" : "ICP Filing (China)")
                                 .fontStyle(Font::of(TextStyle::footnote))
                                 .foregroundColor(TandriPalette::secondaryText()),
                             text(icpFilingNumber())};
    if (const auto site = platform::Url::parse(icpFilingLookupURL()))
        filing.push_back(link(text(site->host), *site).fontStyle(Font::of(TextStyle::footnote)));
    rows.push_back(
        vstack(std::move(filing), HorizontalAlignment::leading, 4).accessibilityIdentifier("settings-icp"));
    return section(chinese ? "更多" : "More", std::move(rows));
}

} // namespace

Node SettingsTabView::body(ViewContext& context) const {
    const auto settingsHandle = context.environment(settingsKey);
    SettingsStore& settings = *settingsHandle;
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const KovaltStrings strings{language};
    const auto calendar = viewCalendar(context);
    const ScreenServices screen = ScreenServices::from(context);
    context.watch(settings.hasStartedPairing());
    context.watch(settings.outgoingShareParticipantIDs());
    context.watch(settings.partnerShareOwnerID());
    context.watch(settings.acceptingShareOwnerID());
    context.watch(settings.sentInviteBackToOwnerID());
    watchCoupleProfiles(context, settings);
    context.watch(settings.selectedCalendarIDs());
    context.watch(settings.defaultVisibility());
    context.watch(settings.relayedCalendarReferences());
    context.watch(settings.pairingDate());
    context.watch(settings.currentMemberID());

    const SettingsTabState state = SettingsTabState::of(context);
    const auto scrollTarget = context.state("scrollTarget", std::optional<ScrollTarget>{});
    const PairingStatus status = pairingStatus(settings);
    const auto openURL = context.environment(openURLKey);
    const SettingsCalendarActions calendarActions{state,
                                                  settings,
                                                  screen.services->calendarAccess(),
                                                  *screen.mainActor,
                                                  [openURL](const platform::Url& url) { openURL(url); },
                                                  context.environment(cloudCallWorkersKey)};
    const auto accessRequests =
        liveQuery(context, *screen.modelContext,
                  FetchDescriptor<CalendarAccessRequest>().sortBy(&CalendarAccessRequest::createdAt));
    const HistoryScope scope = HistoryScope::of(accessRequests, settings, calendar);

    const SettingsICloudProblemRefresh iCloudProblemRefresh{
        state.iCloudProblem, SettingsICloudProblemRefresh::generationOf(context),
        screen.settings,     [services = screen.services] { return services->cloudKitService(); },
        screen.mainActor,    context.environment(cloudCallWorkersKey)};
    const auto refreshICloudProblem = [iCloudProblemRefresh] { iCloudProblemRefresh.start(); };
    const SettingsTabPairingState pairingState = SettingsTabPairingState::of(context, state.errorMessage);
    const auto sources = context.environment(settingsTabPairingSourcesKey);
    std::optional<SettingsTabPairingEnvironment> pairing;
    if (sources)
        pairing.emplace(SettingsTabPairingEnvironment{
            settings, [services = screen.services] { return services->cloudKitService(); }, sources->prewarm,
            ShareAccessRequestInbox::shared(), sources->defaults, context.environment(preferredLanguagesKey),
            calendar, *screen.mainActor, *context.environment(cloudCallWorkersKey)});
    // Without the pairing actions' environment these taps do nothing.
    const auto pairingAction = [&pairing](auto action) -> std::function<void()> {
        if (!pairing)
            return {};
        return [action, pairing = *pairing] { action(pairing); };
    };
    const auto startPairing = [pairingState](const SettingsTabPairingEnvironment& environment) {
        SettingsTabPairing::startPairing(pairingState, environment, false);
    };
    const auto handleFocus = [focus = focus, scrollTarget, actor = screen.mainActor,
                              startSendBackLetter =
                                  startSendBackLetter ? startSendBackLetter : pairingAction(startPairing)] {
        if (!focus.get())
            return;
        // Next turn, once the list has laid out its sections.
        actor->post([focus, scrollTarget, startSendBackLetter] {
            const auto target = focus.get();
            if (!target)
                return;
            const int serial = scrollTarget.get() ? scrollTarget.get()->serial + 1 : 0;
            withAnimation([&] {
                scrollTarget.set(ScrollTarget{sectionID(*target), Alignment::top(), serial});
            });
            focus.set(std::nullopt);
            if (*target == SettingsFocusTarget::shareBack && startSendBackLetter)
                startSendBackLetter();
        });
    };

    context.task("appear", "",
                 [calendarActions, screen, calendar, handleFocus,
                  refreshICloudProblem](const platform::CancellationToken&) {
                     calendarActions.loadCalendars();
                     if (pairingStatus(*screen.settings) != PairingStatus::notPaired)
                         screen.settings->recordPairingDateIfMissing(screen.clock->now(), *calendar);
                     handleFocus();
                     refreshICloudProblem();
                 });
    if (scenePhase)
        context.onChange<ScenePhase>(
            "scenePhase", context.watch(*scenePhase),
            [calendarActions, refreshICloudProblem](const ScenePhase&, const ScenePhase& phase) {
                if (phase != ScenePhase::active)
                    return;
                calendarActions.loadCalendars();
                refreshICloudProblem();
            });
    context.onChange<std::optional<SettingsFocusTarget>>(
        "focus", focus.get(), [handleFocus](const auto&, const auto&) { handleFocus(); });

    const auto presentSheet = [sheet = state.activeSettingsSheet](SettingsSheet which) { sheet.set(which); };
    const auto requestSync = context.environment(requestSyncKey);
    const PairingStatusCard card{
        .status = status,
        .pairingDate = settings.pairingDate().get(),
        .partnerName = settings.partnerDisplayNameWithNote(),
        .syncStatusText =
            syncStatusText(settings, language, context.environment(localeKey), calendar->timeZone()),
        .isPreparingShare = pairingState.isPreparingShare.get(),
        .isCheckingCloudKitAccount = pairingState.isCheckingCloudKitAccount.get(),
        .isSyncing = context.watch(settings.syncPhase()) == SyncPhase::syncing,
        .cloudKitDiagnosticMessage = pairingState.cloudKitDiagnosticMessage.get(),
        .iCloudProblem = state.iCloudProblem.get(),
        .isAcceptingInviteLink = pairingState.isAcceptingInviteLink.get(),
        .inviteLinkMessage = context.watch(settings.shareAcceptanceFailureMessage()),
        .guideState = guideState(settings),
        .guidePartnerName = guidePartnerName(settings),
        .onStartPairing = pairingAction(startPairing),
        .onShowInviteHelp = [presentSheet] { presentSheet(SettingsSheet::inviteHelp); },
        .onPasteInviteLink = pairingAction([presentSheet](const SettingsTabPairingEnvironment& environment) {
            environment.settings.setShareAcceptanceFailureMessage(std::nullopt);
            presentSheet(SettingsSheet::acceptInvite);
        }),
        .onCheckCloudKitStatus =
            pairingAction([pairingState](const SettingsTabPairingEnvironment& environment) {
                SettingsTabPairing::checkCloudKitStatus(pairingState, environment);
            }),
        .onSync =
            [settingsHandle, requestSync, actor = screen.mainActor] {
                if (settingsHandle->syncPhase().get() != SyncPhase::syncing && requestSync)
                    actor->post(requestSync);
            },
        .onEditMyAvatar = [presentSheet] { presentSheet(SettingsSheet::myAvatar); },
        .onEditPartnerAvatar = [presentSheet] { presentSheet(SettingsSheet::partnerAvatar); },
        .onHideCloudKitDiagnostic =
            [pairingState] { pairingState.cloudKitDiagnosticMessage.set(std::nullopt); }};
    context.watch(settings.lastSyncAt());

    // The pairing rows: the header, the pairing card, the join requests, then the error line; they
    // stand on the page itself, not in a grouped card.
    std::vector<Node> pairingRows{
        view(TandriPageHeader{chinese ? "我们" : "Us",
                              std::string(chinese ? "配对、共享与设置" : "Pairing, sharing & settings")})
            .listRowStyled(pageRow(EdgeInsets{8, 0, 0, 0})),
        view(card).listRowStyled(pageRow(EdgeInsets{8, 0, 8, 0}))};
    if (pairing)
        pairingRows.push_back(
            view(ShareAccessRequestPanel{std::make_shared<const ShareAccessRequestPanelDependencies>(
                     ShareAccessRequestPanelDependencies{
                         pairing->cloudService, requestSync, pairing->inbox, pairing->defaults,
                         platform::NotificationCenter::defaultCenter(), pairing->preferredLanguages})})
                .listRowStyled(pageRow(EdgeInsets{0, 0, 8, 0})));
    if (const auto error = state.errorMessage.get())
        pairingRows.push_back(text(*error)
                                  .fontStyle(Font::of(TextStyle::footnote))
                                  .foregroundColor(TandriPalette::danger())
                                  .listRowStyled(pageRow(EdgeInsets{0, 8, 4, 8}))
                                  .accessibilityIdentifier("settings-error-message"));
    if (pairing)
        if (auto report = PairingReport::pairingReportButton(
                pairingState, language,
                [pairingState, pairing = *pairing, failure = pairingState.pairingShareFailure.get(),
                 device = platform::DeviceEnvironment{nullptr, context.environment(localeKey),
                                                      context.environment(preferredLanguagesKey),
                                                      calendar->timeZone()}] {
                    PairingReport::collectPairingReport(
                        pairingState, pairing, failure ? failure->error : nullptr,
                        makePairingReportDevice(platform::ProcessInfo::current(), SystemIdentity::current(),
                                                device));
                }))
            pairingRows.push_back(std::move(*report).listRowStyled(pageRow(EdgeInsets{0, 8, 4, 8})));

    const auto openHistoryRequest = [state, screen, calendar] {
        if (pairingStatus(*screen.settings) != PairingStatus::notPaired)
            screen.settings->recordPairingDateIfMissing(screen.clock->now(), *calendar);
        state.activeSettingsSheet.set(SettingsSheet::historyRequest);
    };

    std::vector<Node> sections{
        section({}, std::move(pairingRows)).identified("pairing"),
        settingsProfileSection(
            settings, language, status, [presentSheet] { presentSheet(SettingsSheet::myAvatar); },
            [presentSheet] { presentSheet(SettingsSheet::partnerAvatar); })
            .identified("profile"),
        settingsLanguageSection(settings, language).identified("language"),
        settingsCalendarsSection(calendarActions, language).identified("calendarAccess")};
    if (status != PairingStatus::notPaired)
        sections.push_back(
            sharingScopeSection(scope, state.accessRequestMessage.get(), chinese, openHistoryRequest)
                .identified("sharingScope"));
    // The page reads the tab's state each time it is drawn; without the pairing
    // actions' environment or the gate its actions do nothing.
    const auto gate = context.environment(syncGateKey);
    std::optional<SettingsUnpairingEnvironment> unpairing;
    if (pairing && gate)
        unpairing.emplace(SettingsUnpairingEnvironment{*pairing, *gate, *screen.modelContext});
    const auto dataRecoveryPage = [pairingState, unpairing] {
        const bool isStoppingShare = pairingState.isStoppingShare.get();
        DataRecoveryView page{.isPreparingShare = pairingState.isPreparingShare.get(),
                              .canOpenSharedPeople = !pairingState.isPreparingShare.get() && !isStoppingShare,
                              .isDeletingICloudData = pairingState.isDeletingICloudData.get(),
                              .canDeleteICloudData =
                                  !pairingState.isDeletingICloudData.get() && !isStoppingShare,
                              .errorMessage = pairingState.errorMessage.get()};
        if (unpairing) {
            page.onOpenSharedPeople = [pairingState, unpairing = *unpairing] {
                unpairing.pairing.actor.post([pairingState, unpairing] {
                    SettingsTabPairing::startPairing(pairingState, unpairing.pairing,
                                                     /*opensSharedPeople*/ true);
                });
            };
            page.onDeleteICloudData = [pairingState, unpairing = *unpairing] {
                unpairing.pairing.actor.post(
                    [pairingState, unpairing] { deleteICloudData(pairingState, unpairing); });
            };
        }
        return view(std::move(page));
    };
    sections.push_back(moreSection(strings, dataRecoveryPage).identified("more"));
    const auto showStopSharingConfirmation = context.state("showStopSharingConfirmation", false);
    if (status != PairingStatus::notPaired)
        sections.push_back(
            section({}, nodes(SettingsUnpairing::unpairButton(language, pairingState.isStoppingShare,
                                                              showStopSharingConfirmation)
                                  .accessibilityIdentifier("settings-unpair-button")))
                .identified("unpair"));

    const HistoryRequestSubmission submission{state, screen, scope};
    const auto sheetContent = [screen, calendar, submission, pairingState, pairing, sources,
                               iCloudProblemRefresh, language,
                               requestSync](const SettingsSheet& sheet) -> Node {
        if (sheet == SettingsSheet::inviteHelp)
            return view(InviteLinkHelpSheet{});
        if (sheet == SettingsSheet::myAvatar || sheet == SettingsSheet::partnerAvatar) {
            // A save asks for the sync in a later turn, as the card's sync button does.
            auto sync = [actor = screen.mainActor, requestSync] {
                if (requestSync)
                    actor->post(requestSync);
            };
            return view(profileAvatarEditor(
                *screen.settings, language, sheet == SettingsSheet::partnerAvatar,
                [settings = screen.settings] { return pairingStatus(*settings); }, std::move(sync)));
        }
        // The incoming shares' environment makes the cloud service, so only once a link is pasted.
        if (sheet == SettingsSheet::acceptInvite && pairing)
            return view(SettingsTabInviteLookUp::acceptInviteLinkSheet(
                pairingState,
                SettingsTabInviteEnvironment{*pairing, sources->incomingShares(),
                                             [iCloudProblemRefresh](CloudKitCoupleSpaceService& service) {
                                                 iCloudProblemRefresh.readOnWorker(service);
                                             }}));
        if (sheet != SettingsSheet::historyRequest)
            return vstack({});
        const auto& settings = *screen.settings;
        const platform::Date pairingDate =
            settings.pairingDate().get().value_or(calendar->startOfDay(screen.clock->now()));
        const auto range = submission.scope.suggestedHistoryRange(screen.clock->now());
        return view(HistoryRequestSheet{
            pairingDate,
            [submission](platform::Date start, platform::Date end) { return submission.submit(start, end); },
            range.start, range.end});
    };
    Node content =
        list(std::move(sections))
            .listStyled(ListStyle::insetGrouped)
            .scrolledTo(scrollTarget.get())
            .refreshable([requestSync] {
                if (requestSync)
                    requestSync();
            })
            .navigationTitled(chinese ? "设置" : "Settings")
            .navigationBarHiddenIf()
            .present(sheet<SettingsSheet>(
                state.activeSettingsSheet.binding(),
                [](const SettingsSheet& sheet) { return std::string(rawValue(sheet)); }, sheetContent))
            .accessibilityIdentifier("settings-list");
    if (pairing) {
        const auto letterContent = [pairingState,
                                    pairing = *pairing](const PairingInviteDraft& letter) -> Node {
            return view(PairingInviteSheet{
                letter, guidePartnerName(pairing.settings),
                [pairing, letter] { SettingsTabPairing::recordInviteSent(pairing, letter); },
                [pairingState, pairing, letter] {
                    SettingsTabPairing::useAppleSharingSheet(pairingState, pairing, letter);
                }});
        };
        content = std::move(content)
                      .present(sheet<PairingInviteDraft>(
                          pairingState.inviteDraft.binding(),
                          [](const PairingInviteDraft& letter) { return letter.id; }, letterContent,
                          [pairingState] { SettingsTabPairing::presentPendingAppleSharing(pairingState); }))
                      .present(SettingsTabSharingPanel::sheet(pairingState, settingsHandle,
                                                              *screen.modelContext, language))
                      .present(SettingsTabInviteLookUp::inviteOnlyNotice(pairingState, language));
    }
    // Confirming starts the run on the main actor without waiting for it; without the gate it does nothing.
    std::function<void()> confirmUnpair;
    if (unpairing)
        confirmUnpair = [pairingState, unpairing = *unpairing] {
            unpairing.pairing.actor.post([pairingState, unpairing] {
                SettingsUnpairing::unpair(pairingState, pairingState.isStoppingShare, unpairing);
            });
        };
    content = std::move(content).present(
        SettingsUnpairing::unpairAlert(language, showStopSharingConfirmation, std::move(confirmUnpair)));
    return tandriReadableWidth(std::move(content)).background(TandriPalette::background());
}

} // namespace tandri
