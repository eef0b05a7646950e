/*
 * Computes the geometry of one day's timeline: lane widths, the hours shown, the blocks of both
 * lanes and of joint events, hour lines and the now line. Timed positions are minutes since the
 * day's start scaled by the hour height, less offsetY, the height of the hidden early hours, so y
 * 0 is the top of the visible body. DayTimelineLayout::make fills the layout step by step, and the
 * helpers read what earlier steps stored, so widths, day end and offsetY must be set before any
 * block is made. Time spans are compared between lanes to decide where mirrors narrow and joint
 * blocks give way. Nothing is kept between calls.
 */
#include "Tandri/Views/Calendar/DayTimelineLayout.h"

#include "Tandri/Views/Calendar/CalendarDayBounds.h"

#include <algorithm>

namespace tandri {
namespace {

double minutesBetween(platform::Date from, platform::Date to) {
    return to.timeIntervalSince(from) / 60;
}

struct BlockGeometry {
    double y = 0;
    double height = 0;
};

// y from the top of the body and the unclamped height of an event's block.
BlockGeometry blockGeometry(platform::Date startDate, platform::Date endDate, bool isAllDay,
                            platform::Date dayStart, platform::Date dayEnd, double hourHeight,
                            double offsetY) {
    // All-day events ignore their dates and take one hour's height at the top of the visible body,
    // whatever hours are hidden.
    if (isAllDay)
        return {0, hourHeight};
    // Cuts the event to this day: one from 23:00 the day before to 01:00 counts as 00:00 to 01:00.
    // An end before the start is raised to the start, giving an empty event rather than a negative
    // one.
    const platform::Date start = std::max(dayStart, startDate);
    const platform::Date end = std::min(std::max(start, endDate), dayEnd);
    // With 60 points an hour and 8 hours hidden, offsetY is 480, so 9:30 to 10:00 gives y 570 -
    // 480 = 90 and height 30. Events under 15 minutes are drawn as 15.
    const double y = std::max(0.0, minutesBetween(dayStart, start) * hourHeight / 60 - offsetY);
    return {y, hourHeight / 60 * std::max(15.0, minutesBetween(start, end))};
}

// At least 18 points, at most the body; the top pulled up so the block ends inside it.
DayTimelineFrame clampedIntoBody(BlockGeometry geometry, double x, double width, double visibleHeight) {
    // With a body of 960, a block at y 955 and 15 high grows to 18 and moves up to 942. The body's
    // height is applied last, so it wins over the 18-point minimum.
    const double height = std::min(std::max(geometry.height, 18.0), visibleHeight);
    const double y = std::max(0.0, std::min(geometry.y, visibleHeight - height));
    return {x, y, width, height};
}

// All-day events are left out, so they neither open the night hours nor set the scroll target. The
// dates come lane by lane, not sorted by time.
std::vector<platform::Date> timedStartDates(const DayTimelineInput& input) {
    std::vector<platform::Date> dates;
    for (const auto* events : {&input.myEvents, &input.partnerEvents})
        for (const auto& event : *events)
            if (!event->isAllDay)
                dates.push_back(event->startDate);
    for (const auto& event : input.jointEvents)
        if (!event.isAllDay)
            dates.push_back(event.startDate);
    return dates;
}

// Gives the first hour to show: 0 when the night is expanded, otherwise 8 or the hour of an
// earlier start. A start at 5:40 gives 5, while one at 10:00 leaves 8.
int startHour(bool isNightExpanded, const std::vector<platform::Date>& startDates, platform::Date dayStart,
              platform::Date dayEnd, bool isToday, platform::Date now, const platform::Calendar& calendar) {
    if (isNightExpanded)
        return 0;
    int hour = 8;
    for (const platform::Date date : startDates) {
        if (!(date < dayEnd))
            continue;
        // An event already running when the day begins needs the top of the day. Reading its clock
        // hour instead would give, say, 23 for a start the evening before and leave the night
        // hidden.
        if (date <= dayStart)
            return 0;
        hour = std::min(hour, calendar.components(date).hour);
    }
    // Today also opens down to the current hour, so that the now line doesn't fall into the hidden
    // hours.
    if (isToday)
        hour = std::min(hour, calendar.components(now).hour);
    return std::max(0, hour);
}

// Returns the scroll position on the full 24-hour scale; make subtracts offsetY afterwards. On
// today the current time decides and events are ignored: at 14:00 with 60 points an hour, 840 less
// the half-hour lead is 810.
double initialTarget(const DayTimelineInput& input, const std::vector<platform::Date>& startDates,
                     platform::Date dayEnd, bool isToday) {
    const double hourHeight = input.metrics.hourHeight;
    const double lead = 30 * hourHeight / 60;
    double y = 8 * hourHeight;
    if (isToday) {
        y = minutesBetween(input.dayStart, input.now) * hourHeight / 60 - lead;
    } else {
        // On other days the earliest timed start before the day's end decides. Without one the
        // target stays at 8:00 exactly, with no lead.
        std::optional<platform::Date> earliest;
        for (const platform::Date date : startDates)
            if (date < dayEnd && (!earliest || date < *earliest))
                earliest = date;
        if (earliest)
            y = std::max(0.0, minutesBetween(input.dayStart, *earliest)) * hourHeight / 60 - lead;
    }
    return std::clamp(y, 0.0, 24 * hourHeight);
}

// All-day events are included here, unlike in timedStartDates, so they take part in the overlap
// tests between lanes.
std::vector<DayTimelineTimedSpan> mirrorSpans(const std::vector<std::shared_ptr<EventMirror>>& events,
                                              platform::Date dayStart) {
    std::vector<DayTimelineTimedSpan> spans;
    for (const auto& event : events)
        spans.push_back(DayTimelineTimedSpan::forEvent(event->id, event->startDate, event->endDate,
                                                       event->isAllDay, dayStart));
    return spans;
}

std::vector<DayTimelineTimedSpan> jointSpans(const std::vector<JointScheduleEvent>& events,
                                             platform::Date dayStart) {
    std::vector<DayTimelineTimedSpan> spans;
    for (const auto& event : events)
        spans.push_back(DayTimelineTimedSpan::forEvent(event.id, event.startDate, event.endDate,
                                                       event.isAllDay, dayStart));
    return spans;
}

// The x of these frames is measured from the left edge of the event's own lane, whereas joint
// blocks count from the left of the content, rail included.
std::vector<DayTimelineLaneBlock> laneBlocks(const std::vector<std::shared_ptr<EventMirror>>& events,
                                             const std::unordered_set<std::string>& narrowedIDs,
                                             bool isPartnerLane, const DayTimelineLayout& layout,
                                             const DayTimelineInput& input) {
    std::vector<DayTimelineLaneBlock> blocks;
    for (const auto& event : events) {
        const bool narrowed = narrowedIDs.contains(event->id);
        // The 8 points are a margin of 4 on each side. In a lane of 160 a full block is 152 wide
        // and a narrowed one 72.
        const double width = std::max(44.0, (narrowed ? layout.laneWidth / 2 : layout.laneWidth) - 8);
        // Narrowed blocks keep to the outer halves, mine on the left and the partner's on the
        // right, leaving the inner halves to the joint block between them.
        const double x = narrowed && isPartnerLane ? layout.laneWidth / 2 + 4 : 4;
        const DayTimelineFrame frame =
            clampedIntoBody(blockGeometry(event->startDate, event->endDate, event->isAllDay, input.dayStart,
                                          layout.dayEnd, input.metrics.hourHeight, layout.offsetY),
                            x, width, layout.visibleHeight);
        // The style follows the clamped height, so it matches the room the block really has.
        blocks.push_back({event->id, frame, blockStyleForHeight(frame.height), narrowed});
    }
    return blocks;
}

// Unlike the block's frame, the anchor isn't pulled up to fit the body, so it marks the true
// start: 955 in a case where the block itself moves to 942.
double jointAnchorY(const JointScheduleEvent& event, const DayTimelineInput& input, double offsetY) {
    if (event.isAllDay)
        return 0;
    const platform::Date start = std::max(input.dayStart, event.startDate);
    return std::max(0.0, minutesBetween(input.dayStart, start) * input.metrics.hourHeight / 60 - offsetY);
}

struct DaySpans {
    std::vector<DayTimelineTimedSpan> mine;
    std::vector<DayTimelineTimedSpan> partner;
    std::vector<DayTimelineTimedSpan> joint;
};

// Combines two lookups by event id: which lanes the event yields half of, and which column it
// takes among joint events. An id absent from either map gets that type's default values.
std::vector<DayTimelineJointBlock> makeJointBlocks(const DayTimelineLayout& layout,
                                                   const DayTimelineInput& input, const DaySpans& spans) {
    const auto placements = jointEventPlacements(input.jointEvents);
    const auto yields = jointSpanLaneYields(spans.joint, spans.mine, spans.partner);
    const DayTimelineMetrics& metrics = input.metrics;
    const double halfLane = layout.laneWidth / 2;
    std::vector<DayTimelineJointBlock> blocks;
    for (const auto& event : input.jointEvents) {
        const auto yield = yields.find(event.id);
        const DayTimelineJointSpan lanes = yield == yields.end() ? DayTimelineJointSpan{} : yield->second;
        const auto placement = placements.find(event.id);
        const DayTimelineJointPlacement column =
            placement == placements.end() ? DayTimelineJointPlacement{} : placement->second;
        DayTimelineJointBlock block;
        block.id = event.id;
        block.leadingInset = lanes.yieldsMyLane ? halfLane : 0;
        block.trailingInset = lanes.yieldsPartnerLane ? halfLane : 0;
        // Shares the width left after insets and margins among the columns; columnCount divides,
        // so it must not be 0. With lanes of 160, spacing 8 and both lanes yielding, 328 - 160 - 8
        // leaves 160, or 80 for each of two columns.
        block.columnWidth = std::max(44.0, (2 * layout.laneWidth + metrics.laneSpacing - block.leadingInset -
                                            block.trailingInset - 8) /
                                               column.columnCount);
        const double x = metrics.railWidth + metrics.railSpacing + block.leadingInset + 4 +
                         block.columnWidth * column.columnIndex;
        // The block is 4 points narrower than its column, which leaves a gap to the next one.
        block.frame =
            clampedIntoBody(blockGeometry(event.startDate, event.endDate, event.isAllDay, input.dayStart,
                                          layout.dayEnd, metrics.hourHeight, layout.offsetY),
                            x, std::max(44.0, block.columnWidth - 4), layout.visibleHeight);
        block.style = blockStyleForHeight(block.frame.height);
        block.isFocused = input.focusedJointEventID == event.id;
        block.anchorY = jointAnchorY(event, input, layout.offsetY);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void addHourLines(DayTimelineLayout& layout, const DayTimelineMetrics& metrics) {
    const double top = layout.visibleStartHour * metrics.hourHeight;
    const double laneLeft = metrics.railWidth + metrics.railSpacing;
    for (const DayTimelineHourMark& mark : dayTimelineHourMarks(metrics.hourHeight)) {
        // The first visible hour gets a label but no grid line, as its line would lie on the
        // body's top edge. Labels start 7 points above their line, held at 0 for that first hour,
        // and carry no height of their own.
        if (mark.hour >= layout.visibleStartHour)
            layout.railLabels.push_back(
                {mark.hour, {0, std::max(0.0, mark.y - top - 7), metrics.railWidth, 0}});
        if (mark.hour > layout.visibleStartHour)
            layout.gridLines.push_back(
                {mark.hour, {laneLeft, mark.y - top, layout.contentWidth - laneLeft, 1}});
    }
}

std::optional<DayTimelineNowLine> makeNowLine(const DayTimelineLayout& layout, const DayTimelineInput& input,
                                              const platform::Calendar& calendar) {
    const DayTimelineMetrics& metrics = input.metrics;
    const auto indicator = dayTimelineNowIndicator(input.now, input.dayStart, metrics.hourHeight, calendar);
    // There is no line when the indicator is absent or falls within the hidden hours.
    if (!indicator || indicator->y < layout.offsetY)
        return std::nullopt;
    // An indicator at 840 with offsetY 480 gives r 360: the line covers 359 to 361 and the chip
    // 351 to 369. The line starts 4 points left of the lanes and ends at the content's right edge.
    const double r = indicator->y - layout.offsetY;
    const double x = metrics.railWidth + metrics.railSpacing;
    return DayTimelineNowLine{indicator->date,
                              {x - 4, r - 1, std::max(0.0, layout.contentWidth - x + 4), 2},
                              {-2, r - 9, metrics.railWidth + 2, 18}};
}

} // namespace

DayTimelineLayout DayTimelineLayout::make(const DayTimelineInput& input, const platform::Calendar& calendar) {
    const DayTimelineMetrics& metrics = input.metrics;
    DayTimelineLayout layout;
    // Lanes share what padding, rail and gaps leave, but never drop below 138, so in a narrow view
    // the content can become wider than the space available.
    layout.laneWidth = std::max(138.0, (input.availableWidth - 2 * metrics.horizontalPadding -
                                        metrics.railWidth - metrics.railSpacing - metrics.laneSpacing) /
                                           2);
    layout.contentWidth =
        2 * layout.laneWidth + metrics.railWidth + metrics.railSpacing + metrics.laneSpacing;
    layout.dayEnd = dayEndAfter(input.dayStart, calendar);
    layout.isToday = input.dayStart <= input.now && input.now < layout.dayEnd;

    const std::vector<platform::Date> startDates = timedStartDates(input);
    // Worked out as if collapsed even while the night is expanded, because hasNightBand depends on
    // it and must not change when the user expands the night.
    layout.collapsedStartHour =
        startHour(false, startDates, input.dayStart, layout.dayEnd, layout.isToday, input.now, calendar);
    layout.visibleStartHour = input.isNightExpanded ? 0 : layout.collapsedStartHour;
    layout.hasNightBand = layout.collapsedStartHour >= 1;
    layout.offsetY = layout.visibleStartHour * metrics.hourHeight;
    layout.visibleHeight = 24 * metrics.hourHeight - layout.offsetY;
    // Moves the target onto the visible scale; one that lies in the hidden hours becomes 0.
    layout.initialTargetY =
        std::max(0.0, initialTarget(input, startDates, layout.dayEnd, layout.isToday) - layout.offsetY);

    // Built once, since both the narrowing of mirrors and the yielding of joint blocks compare the
    // same spans.
    const DaySpans spans{mirrorSpans(input.myEvents, input.dayStart),
                         mirrorSpans(input.partnerEvents, input.dayStart),
                         jointSpans(input.jointEvents, input.dayStart)};
    layout.myBlocks =
        laneBlocks(input.myEvents, spanIDsOverlappingAny(spans.mine, spans.joint), false, layout, input);
    layout.partnerBlocks = laneBlocks(input.partnerEvents, spanIDsOverlappingAny(spans.partner, spans.joint),
                                      true, layout, input);
    layout.jointBlocks = makeJointBlocks(layout, input, spans);
    addHourLines(layout, metrics);
    layout.nowLine = makeNowLine(layout, input, calendar);
    // The hour the now chip would cover is left out of the rail, as the phone's calendar does.
    if (layout.nowLine) {
        const DayTimelineFrame& chip = layout.nowLine->chip;
        // The labels' own frames have height 0, so the test uses railLabelHeight. With the chip at
        // 351 to 369, the 14:00 label at 353 goes, while its grid line stays.
        std::erase_if(layout.railLabels, [&chip](const DayTimelineHourLine& label) {
            return label.frame.y < chip.y + chip.height && chip.y < label.frame.y + railLabelHeight;
        });
    }
    return layout;
}

} // namespace tandri
