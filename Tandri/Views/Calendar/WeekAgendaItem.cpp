/*
 * Orders agenda items with all-day ones first, then by start, then by title.
 */
#include "Tandri/Views/Calendar/WeekAgendaItem.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

bool WeekAgendaItem::sortsBefore(const WeekAgendaItem& a, const WeekAgendaItem& b) {
    if (a.isAllDay != b.isAllDay)
        return a.isAllDay;
    if (a.startDate != b.startDate)
        return a.startDate < b.startDate;
    // Identical titles compare as equal, leaving their order to the caller's stable sort.
    return a.title != b.title && platform::text::compareCanonical(a.title, b.title) < 0;
}

} // namespace tandri
