#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/LocalCalendarEventDraft.h"
#include "Tandri/Model/CreateInviteDraft.h"
#include "Tandri/Model/CreateInviteValidationError.h"
#include "Tandri/Model/CurrentCalendar.h"

namespace tandri {

// The event to write into the system calendar: trimmed title, trimmed-or-absent
// location and notes. Throws CreateInviteValidationError for the first failed check:
// a blank title, an end not after the start, then (when requireNotEnded) an event
// that has ended by now, an all-day one at the start of the day after its end day.
LocalCalendarEventDraft validateInviteDraft(const CreateInviteDraft& draft, bool requireNotEnded,
                                            platform::Date now,
                                            const platform::Calendar& calendar = currentCalendar());

} // namespace tandri
