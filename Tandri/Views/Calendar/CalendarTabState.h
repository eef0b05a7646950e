#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/UI/State.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Calendar/CalendarAuthorizationState.h"
#include "Tandri/Calendar/DisplayMirrors.h"
#include "Tandri/Settings/CalendarMode.h"
#include "Tandri/Views/Calendar/CalendarSheet.h"
#include "Tandri/Views/Calendar/FormattedDateMemo.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandri {

// The calendar tab's own state, which its sections read and write.
struct CalendarTabState {
    platform::ui::State<platform::Date> selectedDate;
    platform::ui::State<CalendarMode> mode;
    platform::ui::State<std::optional<std::shared_ptr<EventMirror>>> selectedEvent;
    platform::ui::State<std::optional<JointScheduleEvent>> selectedJointEvent;
    platform::ui::State<std::optional<std::string>> focusedJointEventID;
    platform::ui::State<std::optional<CalendarSheet>> activeCalendarSheet;
    platform::ui::State<MirrorList> localDisplayMirrors;
    platform::ui::State<CalendarAuthorizationState> authorizationState;
    platform::ui::State<bool> isNightExpanded;
    platform::ui::State<double> availableWidth;
    std::shared_ptr<FormattedDateMemo> formattedDates;

    // The tab's cells, the date starting at now and the calendar access at what the system says now, so the
    // tab's first frame shows the card that access calls for.
    static CalendarTabState of(platform::ui::ViewContext& context, platform::Date now,
                               const std::function<CalendarAuthorizationState()>& currentAuthorization);
};

} // namespace tandri
