/*
 * Lists the launch arguments the app reads and tells whether a given string is one of them. The
 * list is a compile-time constant, and the lookup walks it from the start.
 */
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace tandri {

// Every launch argument the app itself reads: the start-up's own, the probe
// switches and the switches that give the probes their values.
inline constexpr std::array<std::string_view, 39> appLaunchSwitches{
    "--kovalt-reset-user-defaults",
    "-KovaltSeedProfileName",
    "-KovaltSeedCalendarEvent",
    "-KovaltSeedCalendarEventTitle",
    "-KovaltSeedCalendarEventStart",
    "-KovaltSeedCalendarEventEnd",
    "-KovaltDeleteCalendarEventTitled",
    "-KovaltMoveCalendarEventTitled",
    "-KovaltDumpEventIdentifiers",
    "-KovaltSeedDailySeriesTitled",
    "-KovaltMoveSeriesTitled",
    "-KovaltMoveSeriesFromOccurrence",
    "-KovaltDeleteSeriesTitled",
    "-KovaltCloudKitWriteProbe",
    "-KovaltSharedReadProbe",
    "-KovaltStopICloudSharing",
    "-KovaltPreparePairingShare",
    "-KovaltAcceptShareURL",
    "-KovaltShareProbe",
    "-KovaltRequestShareAccessURL",
    "-KovaltListShareRequesters",
    "-KovaltApproveShareRequesters",
    "-KovaltForceSync",
    "-KovaltRecoverExistingICloudData",
    "-KovaltSeedInvitation",
    "-KovaltSeedInvitationTitle",
    "-KovaltAcceptInvitation",
    "-KovaltWithdrawInvitation",
    "-KovaltProbeInvitations",
    "-KovaltAddJointComment",
    "-KovaltProbeJointComments",
    "-KovaltSeedOrdinaryComment",
    "-KovaltAddEventComment",
    "-KovaltEventCommentTitle",
    "-KovaltEventCommentOccurrence",
    "-KovaltEditEventComment",
    "-KovaltEditEventCommentBody",
    "-KovaltDeleteEventComment",
    "-KovaltProbeEventComments",
};

// Compares whole strings, dashes and case included: "-KovaltForceSync" matches,
// "--KovaltForceSync" and "-KovaltForceSync=1" do not. The array's size must change with its list:
// too many entries do not compile, while too few leave empty ones at the end, and an empty
// argument would then count as a switch.
inline bool isAppLaunchSwitch(std::string_view argument) {
    return std::find(appLaunchSwitches.begin(), appLaunchSwitches.end(), argument) != appLaunchSwitches.end();
}

} // namespace tandri
