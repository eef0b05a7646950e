#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Calendar/DayTimelineBlockStyle.h"
#include "Tandri/Views/Calendar/DayTimelineModel.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The lengths the calendar tab passes; every other length derives from them.
struct DayTimelineMetrics {
    double hourHeight = 60;
    double railWidth = 40;
    double railSpacing = 6;
    double laneSpacing = 6;
    double horizontalPadding = 12;
};

struct DayTimelineInput {
    platform::Date dayStart;
    std::vector<std::shared_ptr<EventMirror>> myEvents;
    std::vector<std::shared_ptr<EventMirror>> partnerEvents;
    std::vector<JointScheduleEvent> jointEvents;
    std::optional<std::string> focusedJointEventID;
    bool isNightExpanded = false;
    double availableWidth = 0; // 0 until the geometry reader reports
    platform::Date now;
    DayTimelineMetrics metrics;
};

struct DayTimelineFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const DayTimelineFrame&) const = default;
};

// A lane block, positioned inside its lane; one per lane event, in order.
struct DayTimelineLaneBlock {
    std::string id;
    DayTimelineFrame frame;
    DayTimelineBlockStyle style = DayTimelineBlockStyle::regular;
    bool isNarrowed = false;
};

// A joint block, positioned inside the body; one per joint event, in order.
struct DayTimelineJointBlock {
    std::string id;
    DayTimelineFrame frame;
    DayTimelineBlockStyle style = DayTimelineBlockStyle::regular;
    bool isFocused = false;
    double leadingInset = 0;
    double trailingInset = 0;
    double columnWidth = 0;
    double anchorY = 0; // the scroll anchor of the event's start, shown at 0 at least
};

// Positions inside the rail or the body, already shifted by the hidden hours.
struct DayTimelineHourLine {
    int hour = 0;
    DayTimelineFrame frame;
};

struct DayTimelineNowLine {
    platform::Date date;
    DayTimelineFrame line;
    DayTimelineFrame chip;
};

// Every length of one day's timeline, computed in one pass from its inputs.
// Positions are minutes since dayStart (fractions kept) and clamp into the
// body, so inverted, tiny or far-off events still draw at least 15 minutes and
// 18 points high inside it.
// The height of an hour label of the rail, its caption-2 line.
inline constexpr double railLabelHeight = 14;

struct DayTimelineLayout {
    double laneWidth = 0;
    double contentWidth = 0;
    platform::Date dayEnd;
    bool isToday = false;
    int visibleStartHour = 0;
    int collapsedStartHour = 0;
    bool hasNightBand = false;
    double offsetY = 0;
    double visibleHeight = 0;
    double initialTargetY = 0; // shown at 0 at least
    std::vector<DayTimelineLaneBlock> myBlocks;
    std::vector<DayTimelineLaneBlock> partnerBlocks;
    std::vector<DayTimelineJointBlock> jointBlocks;
    // Each 7 points above its hour line, the first shown at the top; none where the now chip sits.
    std::vector<DayTimelineHourLine> railLabels;
    std::vector<DayTimelineHourLine> gridLines;
    std::optional<DayTimelineNowLine> nowLine;

    static DayTimelineLayout make(const DayTimelineInput& input, const platform::Calendar& calendar);
};

} // namespace tandri
