/*
 * Builds one week's list of the current member's events from three sources: live calendar events,
 * stored mirrors and shadows. Calendar events are read and filtered first, then matched to keys,
 * turned into display mirrors and merged with the stored ones. The Mac step comes last because it
 * looks for what the merged list still lacks.
 */
#include "Tandri/Views/Calendar/LocalDisplayMirrorLoader.h"

#include "Platform/Persistence/FetchDescriptor.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorKeyInheritance.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <exception>

namespace tandri {
namespace {

std::vector<std::shared_ptr<const LocalEventShadow>>
liveShadows(platform::persistence::ModelContext& context) {
    // Shadows only help to find keys, so a failed fetch must not keep the week from showing.
    try {
        return context.fetchToRead(platform::persistence::FetchDescriptor<LocalEventShadow>().whereEqual(
            &LocalEventShadow::isTombstone, false));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

MirrorList loadLocalDisplayMirrors(const LocalDisplayMirrorSources& sources,
                                   const platform::DateInterval& week, const platform::Calendar& calendar) {
    CalendarSourceEvents events;
    for (auto& event : sources.calendarAccess.readSourceEvents(
             week.start, week.end, sources.calendarAccess.eventStore().calendars()))
        if (sources.selectedCalendarIDs.contains(event.calendarIdentifier))
            events.push_back(std::move(event));

    MirrorList ownStored;
    std::vector<std::shared_ptr<const EventMirror>> ownPersisted;
    for (const auto& mirror : sources.storedMirrors) {
        if (mirror->ownerMemberID != sources.currentMemberID)
            continue;
        // Two lists are needed: the merge takes all of the member's mirrors, while key matching
        // takes only those that are not display mirrors themselves.
        ownStored.push_back(mirror);
        if (!isDisplayMirror(*mirror))
            ownPersisted.push_back(mirror);
    }
    // The keys must be settled before the display mirrors are made, since those are built from
    // this map.
    const OccurrenceKeyMap keyMap = EventMirrorKeyPolicy::keysForRescheduledEvents(
        events, liveShadows(sources.modelContext), ownPersisted, false);
    const MirrorList displayMirrors = makeDisplayMirrors(events, sources.currentMemberID, keyMap, calendar);
    MirrorList merged = mergeDisplayMirrors(displayMirrors, ownStored);
    if (sources.runsAsMacApp) {
        std::set<std::string> sharedTitles;
        // Stored mirrors are matched by calendar title here, not by id, and only titles of
        // selected calendars count. The set folds calendars with equal titles into one entry.
        for (const auto& descriptor : sources.calendarAccess.eventCalendars())
            if (sources.selectedCalendarIDs.contains(descriptor.id))
                sharedTitles.insert(descriptor.title);
        const MirrorList missing = findStoredMirrorsMissingFromDisplay(merged, ownStored, sharedTitles, week);
        merged.insert(merged.end(), missing.begin(), missing.end());
    }
    return merged;
}

} // namespace tandri
