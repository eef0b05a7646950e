#include "Tandri/App/RootView.h"

#include "Tandri/App/PairingConflictAlertView.h"
#include "Tandri/App/UnreadCounts.h"
#include "Tandri/Views/Calendar/CalendarTabView.h"
#include "Tandri/Views/LiveQuery.h"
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
    const auto& label = rootTabLabels()[static_cast<std::size_t>(tab)];
    return language == AppLanguage::chinese ? label.chinese : label.english;
}

RootViewRecords fetchRootViewRecords(ui::ViewContext& context, platform::persistence::ModelContext& store) {
    return {
        liveQuery(context, store, FetchDescriptor<EventInvitation>().sortBy(&EventInvitation::startDate)),
        liveQuery(context, store,
                  FetchDescriptor<CalendarAccessRequest>().sortBy(&CalendarAccessRequest::createdAt)),
        liveQuery(context, store, FetchDescriptor<EventComment>().sortBy(&EventComment::createdAt)),
        liveQuery(context, store, FetchDescriptor<EventMirror>().sortBy(&EventMirror::startDate)),
    };
}

RootBadgeCounts countRootBadges(const RootViewRecords& records, const SettingsStore& settings,
                                platform::Date now) {
    const std::string& memberID = settings.currentMemberID().get();
    return {countUnreadComments(records.comments, records.mirrors, records.invitations, memberID,
                                settings.lastSeenActivityAt().get()),
            countPendingActions(records.invitations, records.accessRequests, memberID, now)};
}

namespace {
std::optional<std::string> badgeText(int count) {
    return count > 0 ? std::optional<std::string>(std::to_string(count)) : std::nullopt;
}
} // namespace

ui::Node RootView::body(ui::ViewContext& context) const {
    const auto& deps = *dependencies;
    const auto settings = context.environment(settingsKey);
    if (deps.startUpTask)
        context.task("startUp", "", [task = deps.startUpTask](const auto&) { task(); });
    const AppLanguage language = viewLanguage(context);
    context.watch(settings->lastSeenActivityAt());
    context.watch(settings->currentMemberID());
    const auto selectedTab =
        context.state<std::string>("selectedTab", std::string(rawValue(KovaltTab::calendar)));

    const RootBadgeCounts counts =
        deps.badgeCounts(fetchRootViewRecords(context, deps.modelContext), *settings, context.everyMinute());
    auto& center = deps.notificationCenter;
    const auto updateBadge = [&center, counts] { center.setBadgeCount(counts.applicationBadge()); };
    context.task("updateBadge", "", [updateBadge](const auto&) { updateBadge(); });
    context.onChange<RootBadgeCounts>("badgeCounts", counts,
                                      [updateBadge](const auto&, const auto&) { updateBadge(); });

    auto& triggers = deps.triggers;
    context.onChange<ui::ScenePhase>("scenePhase", context.watch(deps.scenePhase),
                                     [&triggers, updateBadge](const auto&, ui::ScenePhase phase) {
                                         if (phase == ui::ScenePhase::active)
                                             updateBadge();
                                         triggers.handleScenePhaseChange(phase);
                                     });
    context.onChange<std::string>("selectedTab", selectedTab.get(),
                                  [&triggers](const auto&, const std::string& tag) {
                                      if (const auto tab = fromRawValue<KovaltTab>(tag))
                                          triggers.handleSelectedTabChange(*tab);
                                  });
    context.onChange<bool>(
        "pairingConflict", context.watch(settings->pairingConflict()).has_value(),
        [&triggers](const auto&, bool present) { triggers.setShowPairingConflictAlert(present); });
    context.task("sendPendingShareAccessRequest", "",
                 [&triggers](const auto&) { triggers.sendPendingShareAccessRequest(); });

    const auto calendarFocusRequest =
        context.state<std::optional<CalendarFocusRequest>>("calendarFocusRequest", std::nullopt);
    const auto calendarDependencies = context.state<std::shared_ptr<const CalendarTabDependencies>>(
        "calendarDependencies", std::make_shared<const CalendarTabDependencies>(CalendarTabDependencies{
                                    deps.modelContext, triggers.syncEnvironment(), deps.scenePhase}));
    // The settings tab does not bring a section into view yet; it is only shown.
    const auto openSettings = [selectedTab](SettingsFocusTarget) {
        selectedTab.set(std::string(rawValue(KovaltTab::settings)));
    };

    std::vector<ui::Node> tabs;
    for (const auto& label : rootTabLabels()) {
        std::optional<std::string> badge;
        if (label.tab == KovaltTab::activity)
            badge = badgeText(counts.unreadComments);
        else if (label.tab == KovaltTab::invites)
            badge = badgeText(counts.pendingActions);
        ui::Node screen = label.tab == KovaltTab::calendar
                              ? ui::view(CalendarTabView{calendarDependencies.get(),
                                                         calendarFocusRequest.binding(), openSettings})
                              : ui::vstack({});
        tabs.push_back(ui::navigationStack(std::move(screen))
                           .tab({rootTabTitle(label.tab, language), label.symbol,
                                 std::string(rawValue(label.tab)), badge}));
    }
    auto root =
        ui::tabView(selectedTab.binding(), std::move(tabs)).foregroundColor(TandriPalette::primaryText());
    if (!deps.pairingResolution)
        return root;
    context.watch(triggers.pendingReplacementOwnerID());
    context.watch(triggers.showPairingConflictAlert());
    context.watch(deps.pairingResolution->isRunning());
    return PairingConflictAlertView{*settings, triggers, *deps.pairingResolution}.attach(std::move(root));
}

} // namespace tandri
