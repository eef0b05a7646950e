/*
 * Stores a mirror under its mirror key, either by inserting it or by copying its fields into the
 * one already there. Nothing here saves the context.
 */
#include "Tandri/Model/EventMirror.h"

#include "Platform/Persistence/ModelContext.h"

namespace tandri {

void EventMirror::upsert(const std::shared_ptr<EventMirror>& mirror,
                         platform::persistence::ModelContext& context) {
    const auto stored = context.fetch(platform::persistence::FetchDescriptor<EventMirror>().whereEqual(
        &EventMirror::mirrorKey, mirror->mirrorKey));
    // Only on this path does the passed object itself enter the context; otherwise it serves just
    // as a source of values.
    if (stored.empty()) {
        context.insert(mirror);
        return;
    }
    // If several stored mirrors share the key, only the first one fetched is updated.
    stored.front()->assignFieldsExceptKeys(*mirror);
}

// Leaves id and mirrorKey alone, so comment threads keyed by the stored id stay attached. A field
// added to the mirror must be added here too, or updates will miss it.
void EventMirror::assignFieldsExceptKeys(const EventMirror& other) {
    ownerMemberID = other.ownerMemberID;
    sourceCalendarID = other.sourceCalendarID;
    sourceCalendarTitle = other.sourceCalendarTitle;
    occurrenceStartDate = other.occurrenceStartDate;
    startDate = other.startDate;
    endDate = other.endDate;
    isAllDay = other.isAllDay;
    timeZoneIdentifier = other.timeZoneIdentifier;
    title = other.title;
    location = other.location;
    notes = other.notes;
    urlString = other.urlString;
    calendarColorHex = other.calendarColorHex;
    visibilityRawValue = other.visibilityRawValue;
    // Copied even when empty, so an incoming live mirror clears an earlier deletion mark.
    deletedAt = other.deletedAt;
    cloudKitRecordName = other.cloudKitRecordName;
    stableKey = other.stableKey;
}

} // namespace tandri
