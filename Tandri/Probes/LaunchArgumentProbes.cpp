/*
 * Turns launch arguments into probe steps, testing one switch after another in a fixed order and
 * calling the step of each one found. Steps that need a value read the argument after their flag
 * and are skipped when it is absent or blank. The steps share the store, settings and calendar of
 * one context, so a later step sees what an earlier one left. That makes the order of the tests
 * matter: within each group, the steps that create something come before those that change or list
 * it.
 */
#include "Tandri/Probes/LaunchArgumentProbes.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Probes/CalendarEventProbes.h"
#include "Tandri/Probes/CloudKitShareProbes.h"
#include "Tandri/Probes/EventCommentProbes.h"
#include "Tandri/Probes/InvitationProbes.h"
#include "Tandri/Probes/JointCommentProbes.h"
#include "Tandri/Probes/ShareAccessRequestProbes.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/WriteProbe.h"

#include <algorithm>
#include <charconv>

namespace tandri {

namespace {
// The decimal value after the flag; none when absent or not a 64-bit integer.
std::optional<std::int64_t> launchArgumentInteger(const std::string& flag,
                                                  const std::vector<std::string>& arguments) {
    const auto value = launchArgumentValue(flag, arguments);
    // This check also covers the range, which is why the result of the parse below needs no check
    // of its own.
    if (!value || !EventMirrorKeyPolicy::isInt64Text(*value))
        return std::nullopt;
    // std::from_chars accepts a leading minus but no plus, so "+3" is parsed as "3". The value is
    // never empty here, because a blank one already counts as none.
    const std::string_view digits = value->front() == '+' ? std::string_view(*value).substr(1) : *value;
    std::int64_t parsed = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    return parsed;
}

// What "-KovaltForceSync" hands off: the root view runs the accepted-share
// sync when it hears it, or at its next start from the flag.
void markPendingAcceptedShareSync(const LaunchArgumentProbeContext& context) {
    recordAcceptedShareForSync(std::nullopt, context.defaults, context.notificationCenter);
}
} // namespace

std::optional<std::string> launchArgumentValue(const std::string& flag,
                                               const std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    // The end is tested first, since found + 1 may not be formed from the end iterator.
    if (found == arguments.end() || found + 1 == arguments.end())
        return std::nullopt;
    return platform::text::trimmedOrNil(*(found + 1));
}

bool launchArgumentsContain(const std::vector<std::string>& arguments, const std::string& flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

std::int64_t moveSeriesOccurrenceIndex(const std::vector<std::string>& arguments) {
    const auto index = launchArgumentInteger("-KovaltMoveSeriesFromOccurrence", arguments);
    // "5" gives 5 and "-5" gives 0, while "abc" or a missing value gives 2.
    return index ? std::max<std::int64_t>(*index, 0) : 2;
}

std::optional<std::int64_t> eventCommentOccurrenceIndex(const std::vector<std::string>& arguments) {
    const auto index = launchArgumentInteger("-KovaltEventCommentOccurrence", arguments);
    if (!index)
        return std::nullopt;
    // "-4" becomes 0, the first index, whereas "abc" has already returned none; the callers pass
    // that difference on to the comment steps.
    return std::max<std::int64_t>(*index, 0);
}

void runLaunchArgumentProbes(const LaunchArgumentProbeContext& context,
                             const std::vector<std::string>& arguments) {
    CalendarAccessService& calendar = context.services().calendarAccess();
    // Asked again for every step, so a step that follows a slow one gets the current time and not
    // the launch time.
    const auto now = [&context] { return context.services().now(); };
    const auto value = [&arguments](const char* flag) { return launchArgumentValue(flag, arguments); };
    const auto present = [&arguments](const char* flag) { return launchArgumentsContain(arguments, flag); };

    // Seeding comes first, so the steps below can delete, move or dump an event seeded in the same
    // launch.
    if (present("-KovaltSeedCalendarEvent"))
        seedCalendarEventProbe(calendar, arguments, now());
    if (const auto title = value("-KovaltDeleteCalendarEventTitled"))
        deleteCalendarEventProbe(calendar, *title, now());
    if (const auto title = value("-KovaltMoveCalendarEventTitled"))
        moveCalendarEventProbe(calendar, *title, now());
    if (const auto prefix = value("-KovaltDumpEventIdentifiers"))
        dumpEventIdentifiersProbe(calendar, *prefix, now(), context.sync.device.calendar);
    // The series steps follow the same pattern: seed, then move, then delete.
    if (const auto title = value("-KovaltSeedDailySeriesTitled"))
        seedDailySeriesProbe(calendar, *title, now());
    if (const auto title = value("-KovaltMoveSeriesTitled"))
        moveSeriesProbe(calendar, *title, moveSeriesOccurrenceIndex(arguments), now());
    if (const auto title = value("-KovaltDeleteSeriesTitled"))
        deleteSeriesProbe(calendar, *title, now());
    if (present("-KovaltCloudKitWriteProbe"))
        writeProbe(*context.services().cloudKitService());
    if (present("-KovaltSharedReadProbe"))
        sharedReadProbe(*context.services().cloudKitService());
    if (present("-KovaltStopICloudSharing"))
        stopSharingProbe(*context.services().cloudKitService(), context.settings);
    if (present("-KovaltPreparePairingShare"))
        preparePairingShareProbe(*context.services().cloudKitService(), context.settings, now(),
                                 context.sync.device.calendar);
    if (const auto link = value("-KovaltAcceptShareURL"))
        acceptShareProbe(*link, context);
    if (present("-KovaltShareProbe"))
        shareProbe(*context.services().cloudKitService());
    // Called without a test here because it looks for its own three flags and returns at once when
    // none applies.
    shareAccessRequests(context.services(), arguments);
    if (present("-KovaltForceSync"))
        markPendingAcceptedShareSync(context);
    if (present("-KovaltRecoverExistingICloudData"))
        recoverExistingICloudData(context);
    // Seed, accept and withdraw come before the list, so the list shows the state they left.
    if (present("-KovaltSeedInvitation"))
        seedInvitation(context, arguments);
    if (present("-KovaltAcceptInvitation"))
        acceptInvitation(context);
    if (const auto invitationID = value("-KovaltWithdrawInvitation"))
        withdrawInvitation(*invitationID, context);
    if (present("-KovaltProbeInvitations"))
        invitations(context);
    // Placed after the invitation steps, so an invitation accepted in this launch can already take
    // a joint comment, and the listing below can include that comment.
    if (const auto body = value("-KovaltAddJointComment"))
        addJointComment(*body, context);
    if (present("-KovaltProbeJointComments"))
        jointComments(context);
    if (const auto body = value("-KovaltSeedOrdinaryComment"))
        seedOrdinaryComment(*body, context);
    // Read afresh for each of the last four rows.
    const auto commentTitle = [&value] {
        // Without a title of its own, a comment step works on the default probe event.
        return value("-KovaltEventCommentTitle").value_or(defaultProbeEventTitle);
    };
    if (const auto body = value("-KovaltAddEventComment"))
        addEventComment(*body, commentTitle(), eventCommentOccurrenceIndex(arguments), context);
    const auto oldBody = value("-KovaltEditEventComment");
    const auto newBody = value("-KovaltEditEventCommentBody");
    // An edit needs both the old and the new body; with just one of them the step is skipped and
    // writes no line.
    if (oldBody && newBody)
        editEventComment(*oldBody, *newBody, commentTitle(), context);
    if (const auto body = value("-KovaltDeleteEventComment"))
        deleteEventComment(*body, commentTitle(), context);
    // Last of the comment steps, so its listing reflects the add, edit and delete above.
    if (present("-KovaltProbeEventComments"))
        eventComments(commentTitle(), eventCommentOccurrenceIndex(arguments), context);
}

} // namespace tandri
