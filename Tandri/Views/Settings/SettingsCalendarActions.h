#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Url.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Settings/SettingsTabState.h"

#include <functional>

namespace tandri {

// The calendar actions of the Us tab, on the main actor. Their messages take
// the app language at the moment they are set.
struct SettingsCalendarActions {
    SettingsTabState state;
    SettingsStore& settings;
    CalendarAccessService& calendarAccess;
    platform::MainActor& actor;
    std::function<void(const platform::Url&)> openURL;
    CloudCallWorkers* workers; // the platform's access prompt, away from the main actor

    // Reads the permission and the calendars again; with nothing selected yet,
    // selects the app's own calendar, writable or not.
    void loadCalendars() const;
    // The access row: the platform's prompt only while the user was never asked.
    void requestCalendarAccess() const;
    // The prompt's answer on the main actor: granted or not, or none with the failure's text.
    void applyAccessAnswer(std::optional<bool> granted, const std::string& failure) const;
    void createSharedCalendar() const;
    // Loads the calendars again each time the event store reports a change
    // of its calendars (a sync that made the app calendar), while the view shows.
    void followCalendarChanges(platform::ui::ViewContext& context) const;
    // The platform's settings page of the app.
    void openSystemSettings() const;

    // Whether a calendar of the app's own title (any case, any accents) that
    // takes changes is among them: then there is nothing to create.
    static bool hasWritableAppCalendar(const std::vector<CalendarDescriptor>& calendars);
};

} // namespace tandri
