/*
 * Draws the calendar tab and connects its state to the store, the settings and the calendar
 * access. Each drawing takes the fetched lists, settings and cells into one snapshot, derives the
 * shown values from it, and hands them to the header rows, the main area and the sheets. Handlers
 * for the scene phase, focus requests, appearance and the reload task write back to the cells,
 * which feed the next snapshot. The lists that depend only on stored objects and sharing settings
 * are kept between drawings.
 */
#include "Tandri/Views/Calendar/CalendarTabView.h"

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UI/Views.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Views/Calendar/CalendarDayBounds.h"
#include "Tandri/Views/Calendar/CalendarTabData.h"
#include "Tandri/Views/Calendar/CalendarTabHeaderRows.h"
#include "Tandri/Views/Calendar/CalendarTabMainArea.h"
#include "Tandri/Views/Calendar/CalendarTabSheets.h"
#include "Tandri/Views/Calendar/CalendarTabState.h"
#include "Tandri/Views/Calendar/LocalDisplayMirrorLoader.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

namespace {

// The store lists of the fetched lists and the sharing settings, built again
// only once a list was fetched again or one of those settings changed: a
// redraw for a tap reuses them.
std::shared_ptr<const CalendarStoreLists> storeListsOf(ViewContext& context,
                                                       const CalendarTabSnapshot& snapshot,
                                                       const FetchedObjects<EventMirror>& mirrors,
                                                       const FetchedObjects<EventInvitation>& invitations,
                                                       const FetchedObjects<EventComment>& comments) {
    // The inputs the lists were last built from, next to the result, so that the next drawing can
    // compare them.
    struct Held {
        FetchedObjects<EventMirror> mirrors;
        FetchedObjects<EventInvitation> invitations;
        FetchedObjects<EventComment> comments;
        std::string me;
        std::optional<std::string> partner;
        std::set<std::string> calendars;
        std::shared_ptr<const CalendarStoreLists> lists;
    };
    // The cell holds a pointer and is never set again; the contents are replaced through it, so
    // refreshing the lists during a drawing does not itself count as a state change.
    const auto held = context.state<std::shared_ptr<Held>>("storeLists", std::make_shared<Held>()).get();
    const CalendarTabSettings& settings = snapshot.settings;
    // These are the settings the lists depend on. If CalendarStoreLists::of() comes to read
    // another one, it must be compared here too, or a change of it would leave old lists on show.
    // A new display name, for example, rebuilds nothing.
    if (!held->lists || held->mirrors != mirrors || held->invitations != invitations ||
        held->comments != comments || held->me != settings.currentMemberID ||
        held->partner != settings.partnerShareOwnerID || held->calendars != settings.selectedCalendarIDs)
        *held = {mirrors,
                 invitations,
                 comments,
                 settings.currentMemberID,
                 settings.partnerShareOwnerID,
                 settings.selectedCalendarIDs,
                 std::make_shared<const CalendarStoreLists>(CalendarStoreLists::of(snapshot))};
    // The caller shares ownership, so data from an earlier drawing keeps its own lists after these
    // are replaced.
    return held->lists;
}

} // namespace

Node CalendarTabView::body(ViewContext& context) const {
    const auto deps = dependencies;
    const auto settings = context.environment(settingsKey);
    const auto calendar = viewCalendar(context);
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;
    // Read once, so the starting date and the snapshot agree on the moment.
    const platform::Date now = context.mainActor().clock()->now();

    auto& store = deps->modelContext;
    const auto mirrors =
        sharedLiveQuery(context, store, FetchDescriptor<EventMirror>().sortBy(&EventMirror::startDate));
    const auto invitations = sharedLiveQuery(
        context, store, FetchDescriptor<EventInvitation>().sortBy(&EventInvitation::startDate));
    const auto comments =
        sharedLiveQuery(context, store, FetchDescriptor<EventComment>().sortBy(&EventComment::createdAt));
    const CalendarTabState state = CalendarTabState::of(
        context, now, [&deps] { return deps->sync.services.calendarAccess().authorizationState(); });

    // Without settings the defaults stand in, so the derivation still runs. The cells are read
    // here, and handlers that set them later affect the next drawing, not this one.
    CalendarTabSnapshot snapshot{mirrors,
                                 invitations,
                                 comments,
                                 settings ? CalendarTabSettings::from(*settings) : CalendarTabSettings{},
                                 state.selectedDate.get(),
                                 state.mode.get(),
                                 state.localDisplayMirrors.get(),
                                 state.authorizationState.get(),
                                 now};
    // Not const: the one main view built below takes its lists over rather
    // than copying tables of every stored mirror at each drawing.
    const auto data = std::make_shared<CalendarTabData>(CalendarTabData::derive(
        snapshot, *calendar, storeListsOf(context, snapshot, mirrors, invitations, comments)));

    const auto refreshAuthorizationState = [authorizationState = state.authorizationState, deps] {
        authorizationState.set(deps->sync.services.calendarAccess().authorizationState());
    };
    // Reads the week and the settings when it runs: a sheet's dismissal calls
    // the closure of a render from before the sheet's changes (the
    // create-invite form moves the date and shares the calendar it wrote to).
    const auto reloadLocalDisplayMirrors = [localDisplayMirrors = state.localDisplayMirrors,
                                            selectedDate = state.selectedDate, mirrors, calendar, deps,
                                            settings, tabSettings = snapshot.settings] {
        // The store is read again when there is one; the drawing's own copy serves only when there
        // is none.
        const CalendarTabSettings current = settings ? CalendarTabSettings::from(*settings) : tabSettings;
        const LocalDisplayMirrorSources sources{deps->sync.services.calendarAccess(),
                                                deps->modelContext,
                                                *mirrors,
                                                current.currentMemberID,
                                                current.selectedCalendarIDs,
                                                platform::ProcessInfo::current().runsAsMacApp()};
        // The mode is not consulted: the selected date's week is loaded in day mode too. The
        // result goes into the cell that the next snapshot reads.
        localDisplayMirrors.set(loadLocalDisplayMirrors(
            sources, weekIntervalOr(selectedDate.get(), selectedDate.get(), *calendar), *calendar));
    };
    // Runs both on a change of the request and on appearance, so it must bear being called with
    // none. Clearing the request changes the binding in turn, and the call that follows returns
    // early.
    const auto applyFocusRequest = [focus = focusRequest, state] {
        const auto request = focus.get();
        if (!request)
            return;
        state.selectedDate.set(request->startDate);
        // The focused id is passed only to the day timeline, so a jump has to leave week mode.
        state.mode.set(CalendarMode::day);
        state.focusedJointEventID.set(request->invitationID);
        // Cleared last, so that the next appearance does not jump again and take the user away
        // from a date chosen since.
        focus.set(std::nullopt);
    };

    context.onChange<ScenePhase>("scenePhase", dependencies->scenePhase.get(),
                                 [refreshAuthorizationState](const ScenePhase&, const ScenePhase& phase) {
                                     // The access may have been changed elsewhere while the app
                                     // was away; moves to the other phases need no new reading.
                                     if (phase == ScenePhase::active)
                                         refreshAuthorizationState();
                                 });
    context.onChange<std::optional<CalendarFocusRequest>>(
        "focusRequest", focusRequest.get(),
        [applyFocusRequest](const auto&, const auto&) { applyFocusRequest(); });
    // The key comes from the derived data, so the user's calendars are read again when it changes
    // and not at every drawing.
    context.task(
        "reloadLocalDisplayMirrors", data->displayMirrorReloadKey,
        [reloadLocalDisplayMirrors](const platform::CancellationToken&) { reloadLocalDisplayMirrors(); });

    // The header rows only read the data. The main area then moves the agenda days, timeline
    // events and mirror table out of it, so nothing after that call may rely on those.
    std::vector<Node> rows = calendarTabHeaderRows(state, *data, settings.get(), onOpenSettings);
    rows.push_back(calendarTabMainArea(state, data, calendar, settings, chinese, deps, onOpenSettings));
    return presentingCalendarTabSheets(vstack(std::move(rows), HorizontalAlignment::center, 10)
                                           .background(TandriPalette::background()),
                                       state, deps, settings, invitations, reloadLocalDisplayMirrors)
        // The calendars' own events come by the task, which starts again each time the tab comes back: the
        // tab's first frame waits for these handlers, not for a read of every calendar.
        .onAppearDo([refreshAuthorizationState, applyFocusRequest] {
            // A request made before the tab was on screen may not reach the change handler, so
            // appearance applies it as well.
            refreshAuthorizationState();
            applyFocusRequest();
        });
}

} // namespace tandri
