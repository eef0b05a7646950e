#include "Tandri/Model/EventMirror.h"

#include "Platform/Persistence/ModelContext.h"

namespace tandri {

void EventMirror::upsert(const std::shared_ptr<EventMirror>& mirror,
                         platform::persistence::ModelContext& context) {
    const auto stored = context.fetch(platform::persistence::FetchDescriptor<EventMirror>().whereEqual(
        &EventMirror::mirrorKey, mirror->mirrorKey));
    if (stored.empty()) {
        context.insert(mirror);
        return;
    }
    EventMirror& target = *stored.front();
    target.ownerMemberID = mirror->ownerMemberID;
    target.sourceCalendarID = mirror->sourceCalendarID;
    target.sourceCalendarTitle = mirror->sourceCalendarTitle;
    target.occurrenceStartDate = mirror->occurrenceStartDate;
    target.startDate = mirror->startDate;
    target.endDate = mirror->endDate;
    target.isAllDay = mirror->isAllDay;
    target.timeZoneIdentifier = mirror->timeZoneIdentifier;
    target.title = mirror->title;
    target.location = mirror->location;
    target.notes = mirror->notes;
    target.urlString = mirror->urlString;
    target.calendarColorHex = mirror->calendarColorHex;
    target.visibilityRawValue = mirror->visibilityRawValue;
    target.deletedAt = mirror->deletedAt;
    target.cloudKitRecordName = mirror->cloudKitRecordName;
    target.stableKey = mirror->stableKey;
}

} // namespace tandri
