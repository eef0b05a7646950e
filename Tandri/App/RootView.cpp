/*
 * Builds the root of the app: four tabs, their badges, and the sheets and alerts laid over them.
 * The body reads records, settings and view state, derives the badge counts and pairing status,
 * and registers handlers that pass changes on to the sync triggers and the start-up sequence. The
 * sequence decides which prompt is open, while the triggers hold the alert flags; after a run
 * started here, what the sequence picked up is handed to the triggers. Tab changes go through the
 * selectedTab state, which the calendar and settings shortcuts also set.
 */
#include "Tandri/App/RootView.h"

#include "Tandri/App/ExistingICloudDataDecision.h"
#include "Tandri/App/PairingConflictAlertView.h"
#include "Tandri/App/PromptSheetContent.h"
#include "Tandri/App/RootStartUpSequence.h"
#include "Tandri/App/UnreadCounts.h"
#include "Tandri/Model/InvitationListRules.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Update/DirectDistributionUpdatePrompt.h"
#include "Tandri/Views/Calendar/CalendarTabView.h"
#include "Tandri/Views/Event/ActivityTabView.h"
#include "Tandri/Views/Event/InvitesTabView.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <optional>

namespace tandri {

namespace ui = platform::ui;
using platform::persistence::FetchDescriptor;

const std::array<RootTabLabel, 4>& rootTabLabels() {
    static const std::array<RootTabLabel, 4> labels{{
        {KovaltTab::calendar, "Calendar", "日历", "calendar"},
        {KovaltTab::activity, "Activity", "动态", "bubble.left.and.bubble.right"},
        {KovaltTab::invites, "Invites", "邀请", "envelope"},
        {KovaltTab::settings, "Us", "我们", "person.2"},
    }};
    return labels;
}

std::string rootTabTitle(KovaltTab tab, AppLanguage language) {
    // Indexed by the case's number, so the rows of the table must stand in the order in which
    // KovaltTab declares its cases; a new tab needs its row at the matching place.
    const auto& label = rootTabLabels()[static_cast<std::size_t>(tab)];
    return language == AppLanguage::chinese ? label.chinese : label.english;
}

// Filled by position: the queries must keep the order of the fields in RootViewRecords. The sort
// keys are the start date for invitations and mirrors and the creation time for requests and
// comments.
RootViewRecords fetchRootViewRecords(ui::ViewContext& context, platform::persistence::ModelContext& store) {
    return {
        liveQuery(context, store, FetchDescriptor<EventInvitation>().sortBy(&EventInvitation::startDate)),
        liveQuery(context, store,
                  FetchDescriptor<CalendarAccessRequest>().sortBy(&CalendarAccessRequest::createdAt)),
        liveQuery(context, store, FetchDescriptor<EventComment>().sortBy(&EventComment::createdAt)),
        liveQuery(context, store, FetchDescriptor<EventMirror>().sortBy(&EventMirror::startDate)),
    };
}

// The time comes from the caller and goes only into the pending actions; unread comments are
// measured against the stored lastSeenActivityAt.
RootBadgeCounts countRootBadges(const RootViewRecords& records, const SettingsStore& settings,
                                platform::Date now) {
    const std::string& memberID = settings.currentMemberID().get();
    return {countUnreadComments(records.comments, records.mirrors, records.invitations, memberID,
                                settings.lastSeenActivityAt().get()),
            countPendingActions(records.invitations, records.accessRequests, memberID, now)};
}

// Worked out afresh from three settings at each call, so the status cannot lag behind them; the
// change handlers below compare and test this same result.
PairingStatus rootPairingStatus(const SettingsStore& settings) {
    return PairingRules::derivePairingStatus(settings.hasStartedPairing().get(),
                                             settings.outgoingShareParticipantIDs().get(),
                                             settings.partnerShareOwnerID().get());
}

namespace {
// None means no badge at all: 3 gives "3", while 0 gives none rather than a "0".
std::optional<std::string> badgeText(int count) {
    return count > 0 ? std::optional<std::string>(std::to_string(count)) : std::nullopt;
}

// The sequence picks up a deferred replacement and a recorded conflict; the
// triggers hold the flags the alerts show from, so what it picked up moves there.
void raisePickedUpAlerts(RootStartUpSequence& sequence, RootViewSyncTriggers& triggers) {
    // Handed over and then cleared, so that a later call does not raise again an alert closed in
    // the meantime, unless a new run has picked it up once more.
    if (const auto ownerID = sequence.pendingReplacementOwnerID()) {
        triggers.setPendingReplacementOwnerID(ownerID);
        sequence.clearPendingReplacementOwnerID();
    }
    if (sequence.showPairingConflictAlert()) {
        triggers.setShowPairingConflictAlert(true);
        sequence.setShowPairingConflictAlert(false);
    }
}

// The prompt sheet slot over the tabs, and the events that run the start-up
// sequence again.
ui::Node withStartUpPrompts(ui::ViewContext& context, const RootViewDependencies& deps,
                            const std::shared_ptr<SettingsStore>& settings, ui::Node root) {
    RootStartUpSequence* sequence = deps.startUpSequence;
    RootViewSyncTriggers* triggers = &deps.triggers;
    context.onChange<PairingStatus>("pairingStatus", rootPairingStatus(*settings),
                                    [sequence, triggers](const auto&, PairingStatus status) {
                                        sequence->handlePairingStatusChange(status);
                                        // Both alerts are picked up at the head of a run, before
                                        // its first step that may answer later, so collecting them
                                        // right after the call misses nothing.
                                        raisePickedUpAlerts(*sequence, *triggers);
                                    });
    context.onChange<SyncPhase>("syncPhaseForPrompts", settings->syncPhase().get(),
                                [sequence, triggers, settings](const auto&, SyncPhase phase) {
                                    // The share-back prompt is withheld during a sync, so the end
                                    // of one gives it another chance. In any other pairing status
                                    // the end of a sync calls for no run.
                                    if (phase == SyncPhase::syncing ||
                                        rootPairingStatus(*settings) != PairingStatus::waitingForYouToShare)
                                        return;
                                    sequence->run();
                                    raisePickedUpAlerts(*sequence, *triggers);
                                });

    ui::Binding<std::optional<RootSheet>> slot([sequence] { return sequence->activeRootSheet().get(); },
                                               [sequence, triggers](std::optional<RootSheet> value) {
                                                   // Only a dismissal is acted on; sheets are opened by
                                                   // the sequence, never through this binding.
                                                   if (value)
                                                       return;
                                                   sequence->closeSheet();
                                                   raisePickedUpAlerts(*sequence, *triggers);
                                               });
    ExistingICloudDataDecision* decision = deps.existingICloudData;
    const ExistingICloudDataActions recovery{
        [decision](auto answer) { decision->deleteAndStartFresh(std::move(answer)); },
        [decision](auto answer) { decision->keep(std::move(answer)); }};
    // The case's number is the sheet's identity, "3" for the safety notice. closeSheet may fill
    // the slot again before it returns, so two prompts in a row need different ones.
    return std::move(root).present(ui::sheet<RootSheet>(
        slot, [](RootSheet sheet) { return std::to_string(static_cast<int>(sheet)); },
        [sequence, settings, recovery](RootSheet sheet) {
            return promptSheetContent(sheet, *sequence, *settings, recovery);
        }));
}
} // namespace

ui::Node RootView::body(ui::ViewContext& context) const {
    const auto& deps = *dependencies;
    const auto settings = context.environment(settingsKey);
    // Both are needed: the recovery sheet's callbacks use the decision, so without it neither the
    // sequence nor its sheets are brought in.
    const bool hasPrompts = deps.startUpSequence && deps.existingICloudData;
    context.task("startUp", "",
                 [task = deps.startUpTask, sequence = hasPrompts ? deps.startUpSequence : nullptr,
                  triggers = &deps.triggers](const auto&) {
                     // The start-up task is called first, so the sequence sees whatever it has
                     // changed by the time it returns.
                     if (task)
                         task();
                     if (sequence) {
                         sequence->run();
                         raisePickedUpAlerts(*sequence, *triggers);
                     }
                 });
    const AppLanguage language = viewLanguage(context);
    const auto selectedTab =
        context.state<std::string>("selectedTab", std::string(rawValue(KovaltTab::calendar)));

    const RootBadgeCounts counts =
        deps.badgeCounts(fetchRootViewRecords(context, deps.modelContext), *settings, context.everyMinute());
    auto& center = deps.notificationCenter;
    // Holds the counts of this build by value; the notification center is held by reference and
    // must outlive the handlers.
    const auto updateBadge = [&center, counts] { center.setBadgeCount(counts.applicationBadge()); };
    context.task("updateBadge", "", [updateBadge](const auto&) { updateBadge(); });
    context.onChange<RootBadgeCounts>("badgeCounts", counts,
                                      [updateBadge](const auto&, const auto&) { updateBadge(); });

    auto& triggers = deps.triggers;
    context.onChange<ui::ScenePhase>("scenePhase", deps.scenePhase.get(),
                                     [&triggers, updateBadge](const auto&, ui::ScenePhase phase) {
                                         // Written again on coming to the front, even with
                                         // unchanged counts, which the badgeCounts handler would
                                         // not report.
                                         if (phase == ui::ScenePhase::active)
                                             updateBadge();
                                         triggers.handleScenePhaseChange(phase);
                                     });
    context.onChange<std::string>("selectedTab", selectedTab.get(),
                                  [&triggers](const auto&, const std::string& tag) {
                                      // The state holds the tab's raw value as text; a tag that
                                      // names no tab is dropped.
                                      if (const auto tab = fromRawValue<KovaltTab>(tag))
                                          triggers.handleSelectedTabChange(*tab);
                                  });
    // Follows the setting both ways: a conflict that appears raises the alert flag, and one that
    // is cleared lowers it.
    context.onChange<bool>(
        "pairingConflict", settings->pairingConflict().get().has_value(),
        [&triggers](const auto&, bool present) { triggers.setShowPairingConflictAlert(present); });
    context.task("sendPendingShareAccessRequest", "",
                 [&triggers](const auto&) { triggers.sendPendingShareAccessRequest(); });

    const auto calendarFocusRequest =
        context.state<std::optional<CalendarFocusRequest>>("calendarFocusRequest", std::nullopt);
    const auto calendarDependencies = context.state<std::shared_ptr<const CalendarTabDependencies>>(
        "calendarDependencies", std::make_shared<const CalendarTabDependencies>(CalendarTabDependencies{
                                    deps.modelContext, triggers.syncEnvironment(), deps.scenePhase}));
    const auto showSettings = [selectedTab] { selectedTab.set(std::string(rawValue(KovaltTab::settings))); };
    auto* settingsFocus = deps.settingsFocus;
    // A target set from outside the view brings the settings tab forward; clearing it leaves the
    // selected tab alone.
    if (settingsFocus)
        context.onChange<std::optional<SettingsFocusTarget>>("settingsFocus", settingsFocus->get(),
                                                             [showSettings](const auto&, const auto& target) {
                                                                 if (target)
                                                                     showSettings();
                                                             });
    const auto ownSettingsFocus =
        context.state<std::optional<SettingsFocusTarget>>("ownSettingsFocus", std::nullopt);
    // The shared focus is used when one is supplied, otherwise the view's own state, so the
    // settings screen and openSettings work on one binding in either case.
    const ui::Binding<std::optional<SettingsFocusTarget>> settingsFocusBinding =
        settingsFocus
            ? ui::Binding<std::optional<SettingsFocusTarget>>(
                  [settingsFocus] { return settingsFocus->get(); },
                  [settingsFocus](std::optional<SettingsFocusTarget> target) { settingsFocus->set(target); })
            : ownSettingsFocus.binding();
    const auto openSettings = [settingsFocusBinding, showSettings](SettingsFocusTarget target) {
        settingsFocusBinding.set(target);
        // Needed although the handler above also shows the tab: that one exists only for the
        // shared focus, and setting the target it already holds is no change.
        showSettings();
    };

    const auto openInCalendar = [calendarFocusRequest,
                                 selectedTab](const std::shared_ptr<EventInvitation>& invitation) {
        // An invitation that is not accepted leaves both the focus request and the tab as they
        // are.
        if (!isAcceptedInvitation(*invitation))
            return;
        // Set before the tab changes, so the calendar comes to the front with the request already
        // there.
        calendarFocusRequest.set(CalendarFocusRequest{invitation->id, invitation->id, invitation->startDate});
        selectedTab.set(std::string(rawValue(KovaltTab::calendar)));
    };

    std::vector<ui::Node> tabs;
    for (const auto& label : rootTabLabels()) {
        std::optional<std::string> badge;
        if (label.tab == KovaltTab::activity)
            badge = badgeText(counts.unreadComments);
        else if (label.tab == KovaltTab::invites)
            badge = badgeText(counts.pendingActions);
        // Stays in place for the activity and settings tabs while they are behind. With the
        // invites in front, for example, the calendar and invites screens are built and the other
        // two are empty, yet all four keep their title and symbol.
        ui::Node screen = ui::vstack({});
        if (label.tab == KovaltTab::calendar)
            screen = ui::view(
                CalendarTabView{calendarDependencies.get(), calendarFocusRequest.binding(), openSettings});
        else if (label.tab == KovaltTab::invites)
            screen = withScreenEnvironment(ui::view(InvitesTabView{openInCalendar}),
                                           triggers.syncEnvironment(), *settings, deps.modelContext);
        // Built only while in front: each time it comes to the front counts as a visit.
        else if (label.tab == KovaltTab::activity && selectedTab.get() == rawValue(KovaltTab::activity))
            screen = withScreenEnvironment(ui::view(ActivityTabView{}), triggers.syncEnvironment(), *settings,
                                           deps.modelContext);
        // Built only while in front, so coming to the front runs its appear task again.
        else if (label.tab == KovaltTab::settings && selectedTab.get() == rawValue(KovaltTab::settings))
            screen =
                withScreenEnvironment(ui::view(SettingsTabView{settingsFocusBinding, &deps.scenePhase, {}}),
                                      triggers.syncEnvironment(), *settings, deps.modelContext);
        tabs.push_back(ui::navigationStack(std::move(screen))
                           .tab({rootTabTitle(label.tab, language), label.symbol,
                                 std::string(rawValue(label.tab)), badge}));
    }
    // The screens write dates and times in the app language, whatever the device's own locale.
    auto root = ui::tabView(selectedTab.binding(), std::move(tabs))
                    .foregroundColor(TandriPalette::primaryText())
                    .environmentValue(ui::localeKey, appLanguageLocale(language));
    if (hasPrompts)
        root = withStartUpPrompts(context, deps, settings, std::move(root));
    // Outermost, so the update alert waits behind the start-up prompts and the pairing alerts.
    const DirectDistributionUpdatePrompt updatePrompt{KovaltStrings{language}};
    // Only the pairing alerts depend on the resolution; the update prompt is applied on both
    // paths.
    if (!deps.pairingResolution)
        return updatePrompt.apply(std::move(root));
    return updatePrompt.apply(
        PairingConflictAlertView{*settings, triggers, *deps.pairingResolution}.attach(std::move(root)));
}

} // namespace tandri
