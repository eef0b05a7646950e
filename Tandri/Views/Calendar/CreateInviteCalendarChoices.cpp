/*
 * Works out which calendars the create-invite form offers and which one starts out selected. The
 * candidates are tried in turn, and the first that is among the offered calendars wins.
 */
#include "Tandri/Views/Calendar/CreateInviteCalendarChoices.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Settings/SettingsStore.h"

#include <algorithm>

namespace tandri {

CreateInviteCalendarChoices CreateInviteCalendarChoices::load(const CalendarAccessService& calendarAccess,
                                                              const SettingsStore& settings) {
    CreateInviteCalendarChoices result;
    result.choices = filterWritableSelectedCalendars(calendarAccess.eventCalendars(),
                                                     settings.selectedCalendarIDs().get());
    // A remembered or default calendar may since have been deleted, made read-only or deselected,
    // so each ID is checked against the list before use. An absent ID fails the check.
    const auto isChoice = [&](const std::optional<std::string>& id) {
        return id && std::any_of(result.choices.begin(), result.choices.end(),
                                 [&](const CalendarDescriptor& choice) { return choice.id == *id; });
    };
    if (const auto& last = settings.lastOwnEventCalendarID().get(); isChoice(last)) {
        result.calendarID = last;
        return result;
    }
    if (const auto fallback = calendarAccess.eventStore().defaultCalendarForNewEvents();
        fallback && isChoice(fallback->calendarIdentifier)) {
        result.calendarID = fallback->calendarIdentifier;
        return result;
    }
    // Matched by title without regard to case, since no ID is at hand here.
    const auto app =
        std::find_if(result.choices.begin(), result.choices.end(), [](const CalendarDescriptor& choice) {
            return platform::text::equalFolded(choice.title, appCalendarTitle);
        });
    if (app != result.choices.end())
        result.calendarID = app->id;
    else if (!result.choices.empty())
        result.calendarID = result.choices.front().id;
    // With no choices at all, calendarID stays empty.
    return result;
}

} // namespace tandri
