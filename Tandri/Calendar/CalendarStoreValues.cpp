/*
 * Turns the event store's values into the app's own plain ones. Both event overloads end in the
 * moving one, which fills the fields and then derives the occurrence key from them. Calendars are
 * copied, never moved from.
 */
#include "Tandri/Calendar/CalendarStoreValues.h"

#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/HexColorText.h"

namespace tandri {

CalendarSourceEvent makeSourceEvent(const platform::eventkit::Event& event,
                                    const platform::TimeZone& deviceTimeZone) {
    // The temporary copy selects the moving overload, so the caller's event keeps its texts;
    // passing the event itself would call this overload again.
    return makeSourceEvent(platform::eventkit::Event(event), deviceTimeZone);
}

CalendarSourceEvent makeSourceEvent(platform::eventkit::Event&& event,
                                    const platform::TimeZone& deviceTimeZone) {
    // Stays valid below, since only the calendar's identifier and title are moved out, not its
    // colour.
    const platform::eventkit::Color& color = event.calendar.color;
    // Each text is moved out once, so the event's texts must not be read afterwards. Without an
    // occurrence date, the start date stands in.
    CalendarSourceEvent source{
        .eventIdentifier = std::move(event.eventIdentifier),
        .calendarIdentifier = std::move(event.calendar.calendarIdentifier),
        .calendarTitle = std::move(event.calendar.title),
        .calendarColorHex = hexColorText(color.red, color.green, color.blue),
        .startDate = event.startDate,
        .endDate = event.endDate,
        .occurrenceStartDate = event.occurrenceDate.value_or(event.startDate),
        .isAllDay = event.isAllDay,
        .timeZoneIdentifier =
            event.timeZoneIdentifier ? std::move(*event.timeZoneIdentifier) : deviceTimeZone.identifier(),
        .title = event.title ? std::move(*event.title) : "Untitled",
        .location = std::move(event.location),
        .notes = std::move(event.notes),
        .url = std::move(event.url),
        .isRecurring = event.hasRecurrenceRules,
        .externalIdentifier = std::move(event.externalIdentifier),
        .isDetached = event.isDetached,
    };
    // Made last, from the finished value, because the event's own texts are already gone.
    source.readOccurrenceKey.text = EventMirrorKeyPolicy::occurrenceKey(source);
    return source;
}

CalendarDescriptor makeCalendarDescriptor(const platform::eventkit::EventCalendar& calendar) {
    return CalendarDescriptor{
        .id = calendar.calendarIdentifier,
        .title = calendar.title,
        .colorHex = hexColorText(calendar.color.red, calendar.color.green, calendar.color.blue),
        .allowsContentModifications = calendar.allowsContentModifications,
        .sourceTitle = calendar.source ? calendar.source->title : std::string(),
    };
}

} // namespace tandri
