/*
 * Keeps the tab's calendars, iCloud notice and scroll position current. attach() registers the
 * triggers with the view context; handleFocus() turns a requested focus into a scroll on a later
 * main-actor turn. The focus binding acts as a one-shot request: whoever sets it starts the
 * scroll, and the posted block empties it again.
 */
#include "Tandri/Views/Settings/SettingsTabLifecycle.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Settings/SettingsTabView.h"

namespace tandri {

using namespace platform::ui;

void SettingsTabLifecycle::attach(ViewContext& context) const {
    // The closures hold a copy of this struct, so they do not depend on the instance attach() was
    // called on.
    context.task("appear", "", [lifecycle = *this](const platform::CancellationToken&) {
        lifecycle.calendarActions.loadCalendars();
        auto& settings = *lifecycle.screen.settings;
        // A tab that is already paired or half paired gets a pairing date here if none was
        // recorded.
        if (SettingsTabView::pairingStatus(settings) != PairingStatus::notPaired)
            settings.recordPairingDateIfMissing(lifecycle.screen.clock->now(), *lifecycle.calendar);
        lifecycle.handleFocus();
        lifecycle.iCloudProblemRefresh.start();
    });
    // Without a scene phase source this one trigger is left out; the others still work.
    if (scenePhase)
        context.onChange<ScenePhase>("scenePhase", scenePhase->get(),
                                     [lifecycle = *this](const ScenePhase&, const ScenePhase& phase) {
                                         if (phase != ScenePhase::active)
                                             return;
                                         lifecycle.calendarActions.loadCalendars();
                                         lifecycle.iCloudProblemRefresh.start();
                                     });
    calendarActions.followCalendarChanges(context);
    context.onChange<std::optional<SettingsFocusTarget>>(
        "focus", focus.get(), [lifecycle = *this](const auto&, const auto&) { lifecycle.handleFocus(); });
}

void SettingsTabLifecycle::handleFocus() const {
    // Clearing the focus below fires the change handler again, and that call ends here.
    if (!focus.get())
        return;
    screen.mainActor->post(
        [focus = focus, scrollTarget = scrollTarget, startSendBackLetter = startSendBackLetter] {
            // Read again because appearing and a focus change can both post this block: the first
            // run clears the focus, the second finds nothing.
            const auto target = focus.get();
            if (!target)
                return;
            // The serial makes a repeated request for the same section a different value: serial 0
            // the first time, 1 the next, so the cell does change.
            const int serial = scrollTarget.get() ? scrollTarget.get()->serial + 1 : 0;
            withAnimation([&] {
                scrollTarget.set(ScrollTarget{SettingsTabView::sectionID(*target), Alignment::top(), serial});
            });
            focus.set(std::nullopt);
            if (*target == SettingsFocusTarget::shareBack && startSendBackLetter)
                startSendBackLetter();
        });
}

} // namespace tandri
