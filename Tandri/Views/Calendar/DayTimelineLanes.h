#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Calendar/DayTimelineBlockStyle.h"
#include "Tandri/Views/Calendar/FormattedDateMemo.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"
#include "Tandri/Views/Style/TandriIdentity.h"

#include <string>

namespace tandri {

// What the blocks' texts are set with: the app language and the device's
// short time format.
struct DayTimelineTexts {
    bool chinese = false;
    std::string deviceLocale;
    const platform::Calendar* calendar = nullptr;
    FormattedDateMemo* formattedDates = nullptr; // none formats every time afresh

    std::string shortTime(platform::Date date) const;
    // Start and end as short times joined by " - ", or the all-day word.
    std::string timeRange(platform::Date start, platform::Date end, bool isAllDay) const;
    // The same in the device's short time style, as the blocks' labels read it.
    std::string labelTimeRange(platform::Date start, platform::Date end, bool isAllDay) const;

private:
    std::string range(const platform::DateFormatter& time, platform::Date start, platform::Date end,
                      bool isAllDay) const;
    std::string formatted(const platform::DateFormatter& formatter, platform::Date date) const;
};

// The small mark of an event with comments; nothing when not visible.
platform::ui::Node commentIndicatorDot(bool isVisible, platform::ui::Color color,
                                       platform::ui::Color ringColor);

// One mirror's block in its owner's colours.
platform::ui::Node dayTimelineEventBlock(const EventMirror& event, TandriIdentity identity,
                                         DayTimelineBlockStyle style, bool hasComments,
                                         const DayTimelineTexts& texts);

// One joint event's dark block across both lanes.
platform::ui::Node dayTimelineJointEventBlock(const JointScheduleEvent& event, bool isFocused,
                                              DayTimelineBlockStyle style, bool hasComments,
                                              const DayTimelineTexts& texts);

} // namespace tandri
