/*
 * Picks one view for the main area and wraps it in the handlers that step the date, record the
 * width and request a sync. The derived data decides the view: the guidance step is tested first,
 * then the empty range, then the mode. The handlers go around whichever view came out, so the date
 * can be stepped from the guidance card and the empty state too. Taps write the selection cells
 * that the sheets watch. The larger lists are moved out of the shared data, so one data object can
 * build this area only once.
 */
#include "Tandri/Views/Calendar/CalendarTabMainArea.h"

#include "Platform/UI/Views.h"
#include "Tandri/Sync/RequestSync.h"
#include "Tandri/Views/Calendar/CalendarBanners.h"
#include "Tandri/Views/Calendar/CalendarSetupGuidanceCard.h"
#include "Tandri/Views/Calendar/CalendarTabLayout.h"
#include "Tandri/Views/Calendar/DayTimelineView.h"
#include "Tandri/Views/Calendar/WeekAgendaView.h"

#include <cmath>

namespace tandri {

using namespace platform::ui;

namespace {

// A horizontal drag long and flat enough steps the date: left shows the next
// day or week.
std::optional<bool> swipeDirection(Size translation) {
    const double dx = translation.width;
    // A drag of (-80, 40) passes, since 80 is at least 50 and more than 1.5 * 40 = 60, and gives
    // true for forward. A drag of (80, 60) gives nothing, since 80 is not above 90, which leaves
    // steep drags without effect on the date.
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
    // The shareBack case breaks out to this return, which also gives the function a value on every
    // path.
    return SettingsFocusTarget::shareBack;
}

Frame filling() {
    Frame fill;
    fill.maxWidth = infinity;
    fill.maxHeight = infinity;
    return fill;
}

Node content(const CalendarTabState& state, const std::shared_ptr<CalendarTabData>& data,
             const platform::Calendar& calendar, const SettingsStore* settings, bool chinese,
             const std::function<void(SettingsFocusTarget)>& onOpenSettings) {
    const std::optional<CalendarSetupGuidanceStep> step = data->setupGuidanceStep;
    // The share-back step is let through because its compact card stands in the header rows while
    // the calendar stays in view. Any other step replaces the calendar, even when the range has
    // events.
    if (step && *step != CalendarSetupGuidanceStep::shareBack)
        return view(CalendarSetupGuidanceCard{
                        *step, false, [open = onOpenSettings, step] { open(settingsFocusTarget(*step)); }})
            .padding(EdgeInsets::horizontal(calendarTabPadding))
            .frame(filling());
    if (data->isRangeEmpty)
        return scrollView(
            view(KovaltEmptyState{}).padding(EdgeInsets::horizontal(calendarTabPadding)).frame(filling()));
    // Used by both modes; setting the cell is what opens the event's detail sheet.
    const auto selectEvent = [selected = state.selectedEvent](const std::shared_ptr<EventMirror>& mirror) {
        selected.set(mirror);
    };
    // The agenda days and the mirror table are moved out, but jointEventsInRange must stay in
    // place: the joint event handler keeps the data alive and searches that list when an item is
    // tapped later.
    if (state.mode.get() == CalendarMode::week)
        return view(WeekAgendaView{std::move(data->weekAgendaDays), std::move(data->mirrorByID), selectEvent,
                                   [selected = state.selectedJointEvent, data](const WeekAgendaItem& item) {
                                       // With no joint event of the item's id, the cell is set to
                                       // empty and no detail sheet is shown.
                                       std::optional<JointScheduleEvent> found;
                                       for (const auto& joint : data->jointEventsInRange)
                                           if (joint.id == item.id) {
                                               found = joint;
                                               break;
                                           }
                                       selected.set(found);
                                   },
                                   data->commentIndex, state.formattedDates});
    // The selected date can carry a time of day, as it starts at the current moment, so the
    // timeline is given the start of that day.
    return view(DayAlignedTimelineView{
        calendar.startOfDay(state.selectedDate.get()), chinese ? "我" : "Me",
        std::move(data->myTimelineEvents), data->jointEventsInRange, state.focusedJointEventID.get(),
        settings ? settings->partnerDisplayName() : "", std::move(data->partnerTimelineEvents),
        state.isNightExpanded.binding(), state.availableWidth.get(), selectEvent,
        [selected = state.selectedJointEvent](const JointScheduleEvent& joint) { selected.set(joint); },
        data->commentIndex, DayTimelineMetrics{}, state.formattedDates});
}

} // namespace

Node calendarTabMainArea(const CalendarTabState& state, std::shared_ptr<CalendarTabData> data,
                         const std::shared_ptr<const platform::Calendar>& calendar,
                         const std::shared_ptr<SettingsStore>& settings, bool chinese,
                         const std::shared_ptr<const CalendarTabDependencies>& dependencies,
                         const std::function<void(SettingsFocusTarget)>& onOpenSettings) {
    // The cells are captured, not their values, so a step counts from the date and mode at the
    // time of the gesture.
    const auto stepSelectedDate = [selectedDate = state.selectedDate, mode = state.mode,
                                   calendar](bool forward) {
        // Forward in week mode gives 7 * 1 = 7 days, back in day mode 1 * -1 = -1.
        const int days = (mode.get() == CalendarMode::day ? 1 : 7) * (forward ? 1 : -1);
        withAnimation([&] { selectedDate.set(calendar->addingDays(days, selectedDate.get())); });
    };
    return content(state, data, *calendar, settings.get(), chinese, onOpenSettings)
        .frame(filling())
        .onGeometryChangeDo([availableWidth = state.availableWidth](Size size) {
            // The width is stored only when it differs, so a layout pass that reports the same
            // width leaves the state alone.
            if (availableWidth.get() != size.width)
                availableWidth.set(size.width);
        })
        .onDrag(DragGesture{{},
                            [stepSelectedDate](Size translation) {
                                if (const auto forward = swipeDirection(translation))
                                    stepSelectedDate(*forward);
                            },
                            20})
        .refreshable([dependencies, settings] {
            // Without settings there is nothing to hand to the sync, so pulling does nothing.
            if (settings)
                requestSync(dependencies->sync, *settings, dependencies->modelContext);
        })
        .accessibilityAction(chinese ? "上一个日期" : "Previous date",
                             [stepSelectedDate] { stepSelectedDate(false); })
        .accessibilityAction(chinese ? "下一个日期" : "Next date",
                             [stepSelectedDate] { stepSelectedDate(true); })
        .identified("main");
}

} // namespace tandri
