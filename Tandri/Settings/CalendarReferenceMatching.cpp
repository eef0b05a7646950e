/*
 * Translates between calendar references, which hold across devices, and the calendar IDs of this
 * one. Everything rests on one map of the references that exactly one local calendar carries; a
 * reference that none or several carry counts as unmatched.
 */
#include "Tandri/Settings/CalendarReferenceMatching.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

std::map<CalendarReference, CalendarDescriptor>
uniqueCalendarsByReference(const std::vector<CalendarDescriptor>& calendars) {
    std::map<CalendarReference, std::vector<const CalendarDescriptor*>> carriers;
    for (const auto& calendar : calendars) {
        // Trimming makes " Work " and "Work" of one source the same reference; a calendar with a
        // blank title or source is left out.
        auto sourceTitle = platform::text::trimmedOrNil(calendar.sourceTitle);
        auto title = platform::text::trimmedOrNil(calendar.title);
        if (sourceTitle && title)
            carriers[CalendarReference{std::move(*sourceTitle), std::move(*title)}].push_back(&calendar);
    }
    std::map<CalendarReference, CalendarDescriptor> unique;
    // Two calendars with the same reference drop out together, since the reference could not tell
    // them apart.
    for (const auto& [reference, holders] : carriers)
        if (holders.size() == 1)
            unique.emplace(reference, *holders.front());
    return unique;
}

std::set<CalendarReference>
relayedCalendarReferencesForSelection(const std::set<CalendarReference>& previous,
                                      const std::set<std::string>& selectedIDs,
                                      const std::vector<CalendarDescriptor>& calendars) {
    const auto unique = uniqueCalendarsByReference(calendars);
    std::set<CalendarReference> references;
    // Keeps what this device cannot decide. With A and B stored before, B and C found here and
    // only C selected, A stays, B goes and C is added.
    for (const auto& reference : previous)
        if (!unique.contains(reference))
            references.insert(reference);
    for (const auto& [reference, calendar] : unique)
        if (selectedIDs.contains(calendar.id))
            references.insert(reference);
    return references;
}

std::set<std::string> calendarIDsForReferences(const std::set<CalendarReference>& references,
                                               const std::vector<CalendarDescriptor>& calendars) {
    const auto unique = uniqueCalendarsByReference(calendars);
    std::set<std::string> ids;
    // Unmatched references are skipped here; findUnmatchedCalendarReferences returns exactly
    // those.
    for (const auto& reference : references)
        if (const auto found = unique.find(reference); found != unique.end())
            ids.insert(found->second.id);
    return ids;
}

std::vector<CalendarReference>
findUnmatchedCalendarReferences(const std::set<CalendarReference>& references,
                                const std::vector<CalendarDescriptor>& calendars) {
    const auto unique = uniqueCalendarsByReference(calendars);
    std::vector<CalendarReference> unmatched;
    for (const auto& reference : references) // a set iterates in ascending order
        if (!unique.contains(reference))
            unmatched.push_back(reference);
    return unmatched;
}

} // namespace tandri
