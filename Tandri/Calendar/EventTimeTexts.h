#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <string>

namespace tandri {

// The detail views' range: "day · time – time", or each day before its time when
// the event spans days; all-day events show their days and the all-day word. Days
// and times come from the shared formatter cache in the calendar's zone.
std::string formatEventDateRange(platform::Date start, platform::Date end, bool isAllDay, bool chinese,
                                 const std::string& localeIdentifier, const platform::Calendar& calendar);

// "start - end" in the device's short time style (its locale and zone, not the
// app language), or the all-day word alone.
std::string formatMirrorTimeRange(const EventMirror& mirror, bool chinese,
                                  const std::string& deviceLocaleIdentifier,
                                  const platform::TimeZone& deviceTimeZone);
std::string formatJointEventTimeRange(const JointScheduleEvent& event, bool chinese,
                                      const std::string& deviceLocaleIdentifier,
                                      const platform::TimeZone& deviceTimeZone);

} // namespace tandri
