/*
 * Copies the settings the calendar tab needs out of the live store into plain values, so one
 * drawing derives everything from the same set.
 */
#include "Tandri/Views/Calendar/CalendarTabSnapshot.h"

#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

CalendarTabSettings CalendarTabSettings::from(const SettingsStore& settings) {
    // The values are matched by position and must follow the struct's member order; swapping two
    // of the same type would still compile.
    return CalendarTabSettings{settings.currentMemberID().get(),
                               settings.partnerShareOwnerID().get(),
                               settings.selectedCalendarIDs().get(),
                               settings.hasStartedPairing().get(),
                               settings.outgoingShareParticipantIDs().get(),
                               settings.pairingDate().get(),
                               settings.hasCompletedInitialProfilePrompt().get(),
                               settings.currentDisplayName().get(),
                               settings.sentInviteBackToOwnerID().get(),
                               settings.lastSyncAt().get(),
                               settings.appLanguage().get()};
}

} // namespace tandri
