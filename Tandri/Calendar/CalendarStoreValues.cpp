#include "Tandri/Calendar/CalendarStoreValues.h"

#include "Tandri/Calendar/HexColorText.h"

namespace tandri {

CalendarSourceEvent makeSourceEvent(const platform::eventkit::Event& event, const platform::TimeZone& deviceTimeZone) {
    const platform::eventkit::Color& color = event.calendar.color;
    return CalendarSourceEvent{
        .eventIdentifier = event.eventIdentifier,
        .calendarIdentifier = event.calendar.calendarIdentifier,
        .calendarTitle = event.calendar.title,
        .calendarColorHex = hexColorText(color.red, color.green, color.blue),
        .startDate = event.startDate,
        .endDate = event.endDate,
        .occurrenceStartDate = event.occurrenceDate.value_or(event.startDate),
        .isAllDay = event.isAllDay,
        .timeZoneIdentifier = event.timeZoneIdentifier.value_or(deviceTimeZone.identifier()),
        .title = event.title.value_or("Untitled"),
        .location = event.location,
        .notes = event.notes,
        .url = event.url,
        .isRecurring = event.hasRecurrenceRules,
        .externalIdentifier = event.externalIdentifier,
        .isDetached = event.isDetached,
    };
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
