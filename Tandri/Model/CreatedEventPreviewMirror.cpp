/*
 * Builds the mirror of an event from its details and the data of the created calendar event,
 * without storing it. One key, made of calendar, identifier and start, fills the id, the mirror
 * key and the record name, so all three agree from the beginning.
 */
#include "Tandri/Model/CreatedEventPreviewMirror.h"

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventVisibility.h"

namespace tandri {

std::shared_ptr<EventMirror> makeCreatedEventPreviewMirror(const LocalCalendarEventDraft& event,
                                                           const CreatedCalendarEvent& created,
                                                           const std::string& fallbackIdentifierText,
                                                           const std::string& ownerMemberID,
                                                           const std::string& timeZoneIdentifier) {
    const std::string& identifier =
        created.eventIdentifier.empty() ? fallbackIdentifierText : created.eventIdentifier;
    // For calendar "work", identifier "E1" and start text S the key is "work:E1:S". Moving the
    // event to another start therefore gives another key, while a new title changes it only if the
    // fallback text holds the title.
    const std::string key =
        created.calendarIdentifier + ":" + identifier + ":" + platform::epochText(event.startDate);
    // The occurrence start equals the event's own start and is the same date that went into the
    // key.
    return std::make_shared<EventMirror>(EventMirror{
        .id = key,
        .ownerMemberID = ownerMemberID,
        .mirrorKey = key,
        .sourceCalendarID = created.calendarIdentifier,
        .sourceCalendarTitle = created.calendarTitle,
        .occurrenceStartDate = event.startDate,
        .startDate = event.startDate,
        .endDate = event.endDate,
        .isAllDay = event.isAllDay,
        .timeZoneIdentifier = timeZoneIdentifier,
        .title = event.title,
        .location = event.location,
        .notes = event.notes,
        .urlString = std::nullopt,
        .calendarColorHex = created.calendarColorHex,
        .visibilityRawValue = std::string(rawValue(EventVisibility::fullDetails)),
        .deletedAt = std::nullopt,
        .cloudKitRecordName = key,
        .stableKey = std::nullopt,
    });
}

} // namespace tandri
