#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tandri {

// The interval one event occupies on one day's timeline.
struct DayTimelineTimedSpan {
    std::string id;
    platform::Date startDate;
    platform::Date endDate; // exclusive

    bool operator==(const DayTimelineTimedSpan&) const = default;

    // An all-day event takes the day's first hour; any other keeps its own
    // dates, not clipped to the day.
    static DayTimelineTimedSpan forEvent(std::string id, platform::Date startDate, platform::Date endDate,
                                         bool isAllDay, platform::Date dayStart);
};

struct DayTimelineJointPlacement {
    int columnIndex = 0;
    int columnCount = 1;

    bool operator==(const DayTimelineJointPlacement&) const = default;
};

// Which lanes a joint event gives way in.
struct DayTimelineJointSpan {
    bool yieldsMyLane = false;
    bool yieldsPartnerLane = false;

    bool operator==(const DayTimelineJointSpan&) const = default;
};

struct DayTimelineHourMark {
    int hour = 0;
    double y = 0; // from the top of a full day

    bool operator==(const DayTimelineHourMark&) const = default;
};

struct DayTimelineNowIndicator {
    double y = 0; // from dayStart, held within the day's height
    platform::Date date;

    bool operator==(const DayTimelineNowIndicator&) const = default;
};

// Strict: touching intervals do not overlap, nor does an empty one with itself.
bool timedSpansOverlap(const platform::DateInterval& a, const platform::DateInterval& b);

// Per event: its column is its place among the events overlapping it, in start
// then id order, and the column count is their number. Sorting and counting
// keep this at n log n for a crowded day.
std::unordered_map<std::string, DayTimelineJointPlacement>
jointEventPlacements(const std::vector<JointScheduleEvent>& jointEvents);

std::unordered_map<std::string, DayTimelineJointSpan>
jointSpanLaneYields(const std::vector<DayTimelineTimedSpan>& jointSpans,
                    const std::vector<DayTimelineTimedSpan>& mySpans,
                    const std::vector<DayTimelineTimedSpan>& partnerSpans);

// The lane spans that overlap at least one joint span.
std::unordered_set<std::string> spanIDsOverlappingAny(const std::vector<DayTimelineTimedSpan>& laneSpans,
                                                      const std::vector<DayTimelineTimedSpan>& jointSpans);

// Hours 0 to 23, each at hour × hourHeight.
std::vector<DayTimelineHourMark> dayTimelineHourMarks(double hourHeight);

// None unless now lies in [dayStart, one calendar day later).
std::optional<DayTimelineNowIndicator> dayTimelineNowIndicator(platform::Date now, platform::Date dayStart,
                                                               double hourHeight,
                                                               const platform::Calendar& calendar);

} // namespace tandri
