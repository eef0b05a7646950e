#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/DisplayMirrors.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Calendar/CalendarCommentIndex.h"
#include "Tandri/Views/Calendar/CalendarSetupGuidanceStep.h"
#include "Tandri/Views/Calendar/CalendarTabSnapshot.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"
#include "Tandri/Views/Calendar/WeekAgendaDay.h"
#include "Tandri/Views/Calendar/WeekStripDay.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// What the tab derives from the stored lists and the sharing settings alone:
// built once per fetch of the lists (or change of those settings), not at
// every drawing.
struct CalendarStoreLists {
    MirrorList visibleMirrors;
    MirrorList partnerMirrors; // the visible ones of the partner
    std::vector<platform::DateInterval> partnerIntervals;
    std::vector<JointScheduleEvent> jointEvents;
    std::vector<platform::DateInterval> jointIntervals;
    CalendarCommentIndex commentIndex;

    static CalendarStoreLists of(const CalendarTabSnapshot& snapshot);
};

// Every value the calendar tab shows, derived afresh from one snapshot. The
// user's events count when they touch the shown range, the partner's only by
// their start; third owners and deleted mirrors never show.
struct CalendarTabData {
    platform::DateInterval visibleInterval;
    platform::DateInterval selectedWeekInterval;
    std::shared_ptr<const CalendarStoreLists> storeLists;
    std::vector<JointScheduleEvent> jointEventsInRange;
    MirrorList myDisplayMirrorsInRange;
    MirrorList partnerMirrorsInRange;
    MirrorList laneMirrors;
    MirrorList myTimelineEvents;
    MirrorList partnerTimelineEvents;
    std::vector<WeekAgendaDay> weekAgendaDays;
    std::unordered_map<std::string, std::shared_ptr<EventMirror>> mirrorByID; // the first of an id wins
    std::shared_ptr<const CalendarCommentIndex> commentIndex;                 // the store lists' own
    std::vector<WeekStripDay> weekStripDays;
    std::optional<int> pairedDayNumber;
    std::string title;
    std::string subtitle;
    std::optional<CalendarSetupGuidanceStep> setupGuidanceStep;
    bool isRangeEmpty = true;
    std::string displayMirrorReloadKey;

    static CalendarTabData derive(const CalendarTabSnapshot& snapshot, const platform::Calendar& calendar);
    // With the store lists already built from the snapshot; its stored lists are not read.
    static CalendarTabData derive(const CalendarTabSnapshot& snapshot, const platform::Calendar& calendar,
                                  std::shared_ptr<const CalendarStoreLists> storeLists);
};

// The mirrors, in order, that no joint event repeats (same title, canonically,
// same start, end and all-day flag); a deleted mirror repeats nothing.
MirrorList removeMirrorsDuplicatingJointEvents(const MirrorList& mirrors,
                                               const std::vector<JointScheduleEvent>& jointEvents);

} // namespace tandri
