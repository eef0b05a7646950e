/*
 * Builds the frame of the event sheets from sections the caller has already made, and decides
 * whether opening the sheet should sync. The sections go into a refreshable list, which is wrapped
 * in a navigation stack with a Done button. Settings, clock, sync request and dismissal come from
 * the view's environment.
 */
#include "Tandri/Views/Event/EventSheetFrame.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <utility>

namespace tandri {

using namespace platform::ui;

bool isSyncStale(const std::optional<platform::Date>& lastSyncAt, SyncPhase phase, platform::Date now) {
    if (phase == SyncPhase::syncing)
        return false;
    // A missing date gives true before it could be dereferenced. A sync 59 seconds ago gives
    // false, one 60 seconds ago true.
    return !lastSyncAt || now.timeIntervalSince(*lastSyncAt) >= 60;
}

Font eventSectionHeaderFont() {
    return Font::of(TextStyle::footnote, FontWeight::bold);
}

Node captionLine(std::string content, Color color) {
    return text(std::move(content)).fontStyle(Font::of(TextStyle::caption)).foregroundColor(color);
}

Node eventHeaderSection(Node header, const std::optional<std::string>& notes) {
    std::vector<Node> rows{std::move(header).padding(EdgeInsets::horizontal(16)).identified("header")};
    // Absent and empty notes are treated alike, so no empty card appears under the header.
    if (notes && !notes->empty())
        rows.push_back(TandriCardModifier{16, TandriPalette::surface()}
                           .apply(text(*notes)
                                      .fontStyle(Font::of(TextStyle::subheadline))
                                      .foregroundColor(TandriPalette::primaryText()))
                           .padding(EdgeInsets{8, 16, 0, 16})
                           .identified("notes"));
    return section("", std::move(rows)).identified("event");
}

Node eventSheetFrame(ViewContext& context, std::vector<Node> sections) {
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;
    const auto settings = context.environment(settingsKey);
    const auto requestSync = context.environment(requestSyncKey);
    const auto clock = screenClock(context);
    const DismissAction dismiss = context.environment(dismissKey);

    // The task captures the settings and the clock rather than their values, so the age of the
    // last sync is judged when the task runs. Without settings or a sync request it does nothing.
    context.task("syncIfStale", "open", [settings, requestSync, clock](const platform::CancellationToken&) {
        if (settings && requestSync &&
            isSyncStale(settings->lastSyncAt().get(), settings->syncPhase().get(), clock->now()))
            requestSync();
    });

    Node content = list(std::move(sections))
                       .refreshable([requestSync] {
                           // Pulling skips the age check that guards the sync on opening; with no
                           // sync request in the environment the pull does nothing.
                           if (requestSync)
                               requestSync();
                       })
                       .background(TandriPalette::background())
                       .accessibilityIdentifier("event-sheet")
                       .navigationTitled(chinese ? "日程" : "Event", TitleDisplayMode::inlineTitle)
                       .toolbarItem(ToolbarPlacement::topBarTrailing,
                                    button(chinese ? "完成" : "Done", [dismiss] { dismiss(); }));
    content.spacing = 16;
    return navigationStack(std::move(content));
}

} // namespace tandri
