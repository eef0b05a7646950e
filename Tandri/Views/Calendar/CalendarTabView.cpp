#include "Tandri/Views/Calendar/CalendarTabView.h"

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UI/Views.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Sync/RequestSync.h"
#include "Tandri/Views/Calendar/CalendarBanners.h"
#include "Tandri/Views/Calendar/CalendarDayBounds.h"
#include "Tandri/Views/Calendar/CalendarSetupGuidanceCard.h"
#include "Tandri/Views/Calendar/CalendarSheet.h"
#include "Tandri/Views/Calendar/CalendarTabData.h"
#include "Tandri/Views/Calendar/CalendarTopBar.h"
#include "Tandri/Views/Calendar/CreateInviteView.h"
#include "Tandri/Views/Calendar/DayTimelineView.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerSheet.h"
#include "Tandri/Views/Calendar/LocalDisplayMirrorLoader.h"
#include "Tandri/Views/Calendar/WeekAgendaView.h"
#include "Tandri/Views/Calendar/WeekStrip.h"
#include "Tandri/Views/Event/EventDetailView.h"
#include "Tandri/Views/Event/JointEventDetailView.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <cmath>

namespace tandri {

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

namespace {

// The system's default horizontal padding.
constexpr double defaultPadding = 16;

// A horizontal drag long and flat enough steps the date: left shows the next
// day or week.
std::optional<bool> swipeDirection(Size translation) {
    const double dx = translation.width;
    if (std::abs(dx) < 50 || std::abs(dx) <= 1.5 * std::abs(translation.height))
        return std::nullopt;
    return dx < 0;
}

// The settings section of the same name as the guidance step.
SettingsFocusTarget settingsFocusTarget(CalendarSetupGuidanceStep step) {
    switch (step) {
    case CalendarSetupGuidanceStep::calendarAccess:
        return SettingsFocusTarget::calendarAccess;
    case CalendarSetupGuidanceStep::pairing:
        return SettingsFocusTarget::pairing;
    case CalendarSetupGuidanceStep::shareBack:
        break;
    }
    return SettingsFocusTarget::shareBack;
}

// The store lists of the fetched lists and the sharing settings, built again
// only once a list was fetched again or one of those settings changed: a
// redraw for a tap reuses them.
std::shared_ptr<const CalendarStoreLists> storeListsOf(ViewContext& context,
                                                       const CalendarTabSnapshot& snapshot,
                                                       const FetchedObjects<EventMirror>& mirrors,
                                                       const FetchedObjects<EventInvitation>& invitations,
                                                       const FetchedObjects<EventComment>& comments) {
    struct Held {
        FetchedObjects<EventMirror> mirrors;
        FetchedObjects<EventInvitation> invitations;
        FetchedObjects<EventComment> comments;
        std::string me;
        std::optional<std::string> partner;
        std::set<std::string> calendars;
        std::shared_ptr<const CalendarStoreLists> lists;
    };
    const auto held = context.state<std::shared_ptr<Held>>("storeLists", std::make_shared<Held>()).get();
    const CalendarTabSettings& settings = snapshot.settings;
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
    return held->lists;
}

} // namespace

Node CalendarTabView::body(ViewContext& context) const {
    const auto deps = dependencies;
    const auto settings = context.environment(settingsKey);
    const auto calendar = viewCalendar(context);
    const AppLanguage language = viewLanguage(context);
    const bool chinese = language == AppLanguage::chinese;
    const platform::Date now = context.mainActor().clock()->now();

    auto& store = deps->modelContext;
    const auto mirrors =
        sharedLiveQuery(context, store, FetchDescriptor<EventMirror>().sortBy(&EventMirror::startDate));
    const auto invitations = sharedLiveQuery(
        context, store, FetchDescriptor<EventInvitation>().sortBy(&EventInvitation::startDate));
    const auto comments =
        sharedLiveQuery(context, store, FetchDescriptor<EventComment>().sortBy(&EventComment::createdAt));

    const auto selectedDate = context.state<platform::Date>("selectedDate", now);
    const auto mode = context.state<CalendarMode>("mode", CalendarMode::day);
    const auto selectedEvent =
        context.state<std::optional<std::shared_ptr<EventMirror>>>("selectedEvent", {});
    const auto selectedJointEvent =
        context.state<std::optional<JointScheduleEvent>>("selectedJointEvent", {});
    const auto focusedJointEventID = context.state<std::optional<std::string>>("focusedJointEventID", {});
    const auto activeCalendarSheet = context.state<std::optional<CalendarSheet>>("activeCalendarSheet", {});
    const auto localDisplayMirrors = context.state<MirrorList>("localDisplayMirrors", {});
    const auto authorizationState =
        context.state<CalendarAuthorizationState>("authorizationState", CalendarAuthorizationState::unknown);
    const auto isNightExpanded = context.state<bool>("isNightExpanded", false);
    const auto availableWidth = context.state<double>("availableWidth", 0);
    const auto formattedDates = context
                                    .state<std::shared_ptr<FormattedDateMemo>>(
                                        "formattedDates", std::make_shared<FormattedDateMemo>())
                                    .get();

    CalendarTabSnapshot snapshot{mirrors,
                                 invitations,
                                 comments,
                                 settings ? CalendarTabSettings::from(*settings) : CalendarTabSettings{},
                                 selectedDate.get(),
                                 mode.get(),
                                 localDisplayMirrors.get(),
                                 authorizationState.get(),
                                 now};
    // Not const: the one main view built below takes its lists over rather
    // than copying tables of every stored mirror at each drawing.
    const auto data = std::make_shared<CalendarTabData>(CalendarTabData::derive(
        snapshot, *calendar, storeListsOf(context, snapshot, mirrors, invitations, comments)));

    const auto refreshAuthorizationState = [authorizationState, deps] {
        authorizationState.set(deps->sync.services.calendarAccess().authorizationState());
    };
    // Reads the week and the settings when it runs: a sheet's dismissal calls
    // the closure of a render from before the sheet's changes (the
    // create-invite form moves the date and shares the calendar it wrote to).
    const auto reloadLocalDisplayMirrors = [localDisplayMirrors, selectedDate, mirrors, calendar, deps,
                                            settings, tabSettings = snapshot.settings] {
        const CalendarTabSettings current = settings ? CalendarTabSettings::from(*settings) : tabSettings;
        const LocalDisplayMirrorSources sources{deps->sync.services.calendarAccess(),
                                                deps->modelContext,
                                                *mirrors,
                                                current.currentMemberID,
                                                current.selectedCalendarIDs,
                                                platform::ProcessInfo::current().runsAsMacApp()};
        localDisplayMirrors.set(loadLocalDisplayMirrors(
            sources, weekIntervalOr(selectedDate.get(), selectedDate.get(), *calendar), *calendar));
    };
    const auto applyFocusRequest = [focus = focusRequest, selectedDate, mode, focusedJointEventID] {
        const auto request = focus.get();
        if (!request)
            return;
        selectedDate.set(request->startDate);
        mode.set(CalendarMode::day);
        focusedJointEventID.set(request->invitationID);
        focus.set(std::nullopt);
    };
    const auto stepSelectedDate = [selectedDate, mode, calendar](bool forward) {
        const int days = (mode.get() == CalendarMode::day ? 1 : 7) * (forward ? 1 : -1);
        withAnimation([&] { selectedDate.set(calendar->addingDays(days, selectedDate.get())); });
    };

    context.onChange<ScenePhase>("scenePhase", dependencies->scenePhase.get(),
                                 [refreshAuthorizationState](const ScenePhase&, const ScenePhase& phase) {
                                     if (phase == ScenePhase::active)
                                         refreshAuthorizationState();
                                 });
    context.onChange<std::optional<CalendarFocusRequest>>(
        "focusRequest", focusRequest.get(),
        [applyFocusRequest](const auto&, const auto&) { applyFocusRequest(); });
    context.task(
        "reloadLocalDisplayMirrors", data->displayMirrorReloadKey,
        [reloadLocalDisplayMirrors](const platform::CancellationToken&) { reloadLocalDisplayMirrors(); });

    const std::optional<CalendarSetupGuidanceStep> step = data->setupGuidanceStep;
    std::vector<Node> rows;
    rows.push_back(view(CompactCalendarTopBar{
                            selectedDate.binding(), mode.binding(), data->title, data->subtitle,
                            [activeCalendarSheet] { activeCalendarSheet.set(CalendarSheet::datePicker); },
                            [activeCalendarSheet] { activeCalendarSheet.set(CalendarSheet::createInvite); }})
                       .padding(EdgeInsets{8, defaultPadding, 0, defaultPadding})
                       .identified("topBar"));
    rows.push_back(view(WeekStrip{data->weekStripDays, selectedDate.binding()})
                       .padding(EdgeInsets::horizontal(12))
                       .identified("weekStrip"));
    if (settings && settings->syncPhase().get() == SyncPhase::failed && settings->lastSyncError().get())
        rows.push_back(view(CompactSyncErrorBanner{*settings->lastSyncError().get()})
                           .padding(EdgeInsets::horizontal(defaultPadding))
                           .identified("syncErrorBanner"));
    if (step == CalendarSetupGuidanceStep::shareBack)
        rows.push_back(
            view(CalendarSetupGuidanceCard{CalendarSetupGuidanceStep::shareBack, true,
                                           [open = onOpenSettings] { open(SettingsFocusTarget::shareBack); }})
                .padding(EdgeInsets::horizontal(defaultPadding))
                .identified("shareBackCard"));

    Frame fill;
    fill.maxWidth = infinity;
    fill.maxHeight = infinity;
    Node main;
    if (step && *step != CalendarSetupGuidanceStep::shareBack) {
        main = view(CalendarSetupGuidanceCard{
                        *step, false, [open = onOpenSettings, step] { open(settingsFocusTarget(*step)); }})
                   .padding(EdgeInsets::horizontal(defaultPadding))
                   .frame(fill);
    } else if (data->isRangeEmpty) {
        main =
            scrollView(view(KovaltEmptyState{}).padding(EdgeInsets::horizontal(defaultPadding)).frame(fill));
    } else if (mode.get() == CalendarMode::week) {
        main = view(WeekAgendaView{
            std::move(data->weekAgendaDays), std::move(data->mirrorByID),
            [selectedEvent](const std::shared_ptr<EventMirror>& mirror) { selectedEvent.set(mirror); },
            [selectedJointEvent, data](const WeekAgendaItem& item) {
                std::optional<JointScheduleEvent> found;
                for (const auto& joint : data->jointEventsInRange)
                    if (joint.id == item.id) {
                        found = joint;
                        break;
                    }
                selectedJointEvent.set(found);
            },
            data->commentIndex, formattedDates});
    } else {
        main = view(DayAlignedTimelineView{
            calendar->startOfDay(selectedDate.get()), chinese ? "我" : "Me",
            std::move(data->myTimelineEvents), data->jointEventsInRange, focusedJointEventID.get(),
            settings ? settings->partnerDisplayName() : "", std::move(data->partnerTimelineEvents),
            isNightExpanded.binding(), availableWidth.get(),
            [selectedEvent](const std::shared_ptr<EventMirror>& mirror) { selectedEvent.set(mirror); },
            [selectedJointEvent](const JointScheduleEvent& joint) { selectedJointEvent.set(joint); },
            data->commentIndex, DayTimelineMetrics{}, formattedDates});
    }
    rows.push_back(std::move(main)
                       .frame(fill)
                       .onGeometryChangeDo([availableWidth](Size size) {
                           if (availableWidth.get() != size.width)
                               availableWidth.set(size.width);
                       })
                       .onDrag(DragGesture{{},
                                           [stepSelectedDate](Size translation) {
                                               if (const auto forward = swipeDirection(translation))
                                                   stepSelectedDate(*forward);
                                           },
                                           20})
                       .refreshable([deps, settings] {
                           if (settings)
                               requestSync(deps->sync, *settings, deps->modelContext);
                       })
                       .accessibilityAction(chinese ? "上一个日期" : "Previous date",
                                            [stepSelectedDate] { stepSelectedDate(false); })
                       .accessibilityAction(chinese ? "下一个日期" : "Next date",
                                            [stepSelectedDate] { stepSelectedDate(true); })
                       .identified("main"));

    const auto jointInvitation =
        [invitations](const JointScheduleEvent& joint) -> std::shared_ptr<EventInvitation> {
        for (const auto& invitation : *invitations)
            if (invitation->id == joint.id)
                return invitation;
        return nullptr;
    };
    return vstack(std::move(rows), HorizontalAlignment::center, 10)
        .background(TandriPalette::background())
        .present(sheet<CalendarSheet>(
            activeCalendarSheet.binding(), [](const CalendarSheet& sheet) { return calendarSheetID(sheet); },
            [selectedDate, mode, deps](const CalendarSheet& sheet) {
                if (sheet == CalendarSheet::datePicker)
                    return view(HierarchicalDatePickerSheet{selectedDate.binding(), mode.binding()});
                return view(CreateInviteView{selectedDate.binding(), mode.binding(), &deps->modelContext,
                                             &deps->sync.services});
            },
            reloadLocalDisplayMirrors))
        .present(sheet<std::shared_ptr<EventMirror>>(
            selectedEvent.binding(), [](const std::shared_ptr<EventMirror>& event) { return event->id; },
            [deps, settings](const std::shared_ptr<EventMirror>& event) {
                return withScreenEnvironment(view(EventDetailView{event}), deps->sync, *settings,
                                             deps->modelContext);
            }))
        .present(sheet<JointScheduleEvent>(
            selectedJointEvent.binding(), [](const JointScheduleEvent& joint) { return joint.id; },
            [jointInvitation, deps, settings](const JointScheduleEvent& joint) {
                const auto invitation = jointInvitation(joint);
                return invitation ? withScreenEnvironment(view(JointEventDetailView{joint, invitation}),
                                                          deps->sync, *settings, deps->modelContext)
                                  : Node{};
            }))
        .onAppearDo([refreshAuthorizationState, applyFocusRequest, reloadLocalDisplayMirrors] {
            refreshAuthorizationState();
            applyFocusRequest();
            reloadLocalDisplayMirrors();
        });
}

} // namespace tandri
