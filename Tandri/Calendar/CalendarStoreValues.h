#pragma once

#include "Platform/EventKit/Event.h"
#include "Platform/EventKit/EventCalendar.h"
#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Calendar/CalendarSourceEvent.h"

namespace tandri {

// One occurrence as the store gives it. A floating event reads in the device's
// current zone; an absent title reads as "Untitled" (an empty one stays empty).
// Takes the event's texts over: a query makes one per occurrence.
CalendarSourceEvent makeSourceEvent(platform::eventkit::Event&& event,
                                    const platform::TimeZone& deviceTimeZone);
CalendarSourceEvent makeSourceEvent(const platform::eventkit::Event& event,
                                    const platform::TimeZone& deviceTimeZone);
CalendarDescriptor makeCalendarDescriptor(const platform::eventkit::EventCalendar& calendar);

} // namespace tandri
