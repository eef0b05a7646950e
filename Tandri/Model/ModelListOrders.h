#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventInvitation.h"

#include <memory>
#include <vector>

namespace tandri {

// The list orders that the request, interval and invitation lists share. Every
// sort is stable. Dates are ordered totally (a NaN date from outside comes first),
// so a malformed record can never break a sort.

// Total order of dates: NaN first, then by time.
bool isEarlierInListOrder(platform::Date a, platform::Date b);

// By the given date, earlier first; equal dates by id in text order.
void sortInRequestOrder(std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                        platform::Date CalendarAccessRequest::*date);
// By start, then by end, earlier first.
void sortInIntervalOrder(std::vector<platform::DateInterval>& intervals);
// By startDate, later first; equal starts keep their input order.
void sortInInvitationOrder(std::vector<std::shared_ptr<EventInvitation>>& invitations);

} // namespace tandri
