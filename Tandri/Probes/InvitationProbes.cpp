/*
 * Takes an invitation through its life from the command line: made from a calendar event,
 * accepted, withdrawn or listed. Every change is saved in the local store before it goes to the
 * cloud, so a failed upload leaves the local change in place. Accepting and listing begin with a
 * foreground sync, while seeding and withdrawing work on the store as they find it. The comment
 * steps use the same sync helper, which gives way when another sync holds the gate.
 */
#include "Tandri/Probes/InvitationProbes.h"

#include "Platform/Foundation/Uuid.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/InvitationListRules.h"
#include "Tandri/Probes/CalendarEventProbes.h"
#include "Tandri/Probes/ProbeLines.h"
#include "Tandri/Probes/ProbeStoreRows.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace tandri {

namespace {
// Two days back and eight days ahead, in seconds: at noon on 10 March the search runs from noon on
// 8 March to noon on 18 March.
constexpr double seedSearchBefore = 172800;
constexpr double seedSearchAfter = 691200;
// Stands in as the invitee when the settings know no owner of a partner's share.
constexpr const char* unknownPartnerID = "partner";

// Uploads the invitation; on success clears its flag when asked and saves,
// a failure of that save ignored. The upload's error is thrown.
void upload(EventInvitation& invitation, const LaunchArgumentProbeContext& context, bool clearsFlag) {
    context.services().cloudKitService()->saveInvitation(invitation,
                                                         context.settings.currentMemberID().get());
    if (!clearsFlag)
        return;
    invitation.needsCloudKitUpload = false;
    try {
        context.modelContext.save();
    } catch (const std::exception&) {
        // A later sync uploads it again; the cloud already holds it.
    }
}
} // namespace

// Does not wait for the gate: false means it was taken and nothing ran. True says only that the
// sync ran, not that it succeeded; callers that care read the phase from the settings.
bool runProbeForegroundSync(const LaunchArgumentProbeContext& context, bool eligibilityFlag) {
    // Must live until the sync returns, since it is what keeps a second sync out.
    auto hold = context.sync.gate.tryAcquire();
    if (!hold)
        return false;
    context.sync.coordinator().foregroundSync(context.modelContext, context.settings, eligibilityFlag,
                                              platform::CancellationToken::none());
    return true;
}

void seedInvitation(const LaunchArgumentProbeContext& context, const std::vector<std::string>& arguments) {
    CalendarAccessService& calendar = context.services().calendarAccess();
    const platform::Date now = context.services().now();
    try {
        // The seed gets no arguments, so a title given by the switch is not passed on to it; an
        // event of that title has to be in a calendar already.
        seedCalendarEvent(calendar, probeSeedEventDraft({}, now));
    } catch (const std::exception&) {
        // The search below tells whether an event is there.
    }
    const std::string title =
        launchArgumentValue("-KovaltSeedInvitationTitle", arguments).value_or(defaultProbeEventTitle);
    const auto events = readEveryEventCalendar(calendar, now.addingSeconds(-seedSearchBefore),
                                               now.addingSeconds(seedSearchAfter));
    // The title must match exactly, and the first match in the store's order is used when there
    // are several.
    const auto event =
        std::find_if(events.begin(), events.end(),
                     [&title](const CalendarSourceEvent& candidate) { return candidate.title == title; });
    if (event == events.end()) {
        writeDiagLine("seedInvitation failed: no local event titled " + probeValueText(title));
        return;
    }
    // Copies the event's details, so the invitation does not depend on the event afterwards. It
    // starts out marked for upload, and the mark stays if the upload below throws.
    auto invitation = std::make_shared<EventInvitation>(EventInvitation{
        .id = platform::makeUuidString(),
        .creatorMemberID = context.settings.currentMemberID().get(),
        .inviteeMemberID = context.settings.partnerShareOwnerID().get().value_or(unknownPartnerID),
        .title = event->title,
        .startDate = event->startDate,
        .endDate = event->endDate,
        .isAllDay = event->isAllDay,
        .location = event->location,
        .notes = event->notes,
        .statusRawValue = "pending",
        .createdAt = now,
        .updatedAt = now,
        .needsCloudKitUpload = true,
    });
    try {
        context.modelContext.insert(invitation);
        context.modelContext.save();
        upload(*invitation, context, true);
    } catch (const std::exception& error) {
        writeDiagLine("seedInvitation failed: " + probeErrorText(error));
        return;
    }
    writeDiagLine("seedInvitation succeeded id=" + invitation->id + " title=" + probeValueText(event->title));
}

void acceptInvitation(const LaunchArgumentProbeContext& context) {
    // Fetches invitations the partner may have sent since the last sync. The result is not
    // checked, so a refused sync leaves the choice to the rows already stored.
    runProbeForegroundSync(context);
    const std::string me = context.settings.currentMemberID().get();
    const auto stored = everyStoredRow<EventInvitation>(context.modelContext);
    // Invitations made by this user are passed over, as they are for the partner to answer. Of
    // several pending ones the first in the store's order is taken, one per run.
    const auto pending = std::find_if(stored.begin(), stored.end(), [&me](const auto& invitation) {
        return invitation->status() == InvitationStatus::pending && invitation->creatorMemberID != me;
    });
    if (pending == stored.end()) {
        writeDiagLine("acceptInvitation none-pending");
        return;
    }
    EventInvitation& invitation = **pending;
    try {
        CalendarAccessService& calendar = context.services().calendarAccess();
        // The calendar event comes first because accepting needs its identifier.
        const CreatedCalendarEvent created = calendar.saveNewEvent(
            InvitationService::localEventDraft(invitation), calendar.ensureAppCalendar());
        context.services().invitationService().accept(invitation, created.eventIdentifier);
        context.modelContext.save();
    } catch (const std::exception& error) {
        writeDiagLine("acceptInvitation failed: " + probeErrorText(error));
        return;
    }
    try {
        // Passes false, so a successful upload leaves needsCloudKitUpload as it stands. By now the
        // acceptance is saved, and a cloud error changes only the reported line.
        upload(invitation, context, false);
    } catch (const std::exception& error) {
        writeDiagLine("acceptInvitation failed: " + probeErrorText(error));
        return;
    }
    writeDiagLine("acceptInvitation succeeded id=" + probeValueText(invitation.id));
}

void withdrawInvitation(const std::string& invitationID, const LaunchArgumentProbeContext& context) {
    const auto stored = everyStoredRow<EventInvitation>(context.modelContext);
    const auto found = std::find_if(stored.begin(), stored.end(), [&invitationID](const auto& invitation) {
        return invitation->id == invitationID;
    });
    if (found == stored.end()) {
        writeDiagLine("withdrawInvitation failed: no invitation id=" + probeValueText(invitationID));
        return;
    }
    EventInvitation& invitation = **found;
    const std::string me = context.settings.currentMemberID().get();
    // Being stored is not enough: the invitation must still be open and sent by this user. The
    // refusal prints status, creator and own ID, which helps tell the reasons apart.
    if (!isOpenOutgoingInvitation(invitation, me, context.services().now(), context.sync.device.calendar)) {
        writeDiagLine("withdrawInvitation failed: not withdrawable id=" + probeValueText(invitationID) +
                      " status=" + probeValueText(invitation.statusRawValue) +
                      " creator=" + probeValueText(invitation.creatorMemberID) + " me=" + probeValueText(me));
        return;
    }
    try {
        context.services().invitationService().cancel(invitation);
        context.modelContext.save();
        // Clears the upload mark once the cloud has the cancelled state; if the call throws, the
        // mark is left alone.
        upload(invitation, context, true);
    } catch (const std::exception& error) {
        writeDiagLine("withdrawInvitation failed: " + probeErrorText(error));
        return;
    }
    writeDiagLine("withdrawInvitation succeeded id=" + probeValueText(invitationID));
}

// Lists every stored invitation, whatever its status, oldest first, with ties in the store's
// order. Two rows print as count=2 entries=[a:pending,b:accepted], and an empty store as count=0
// entries=[].
void invitations(const LaunchArgumentProbeContext& context) {
    runProbeForegroundSync(context);
    auto stored = everyStoredRow<EventInvitation>(context.modelContext);
    std::stable_sort(stored.begin(), stored.end(),
                     [](const auto& a, const auto& b) { return a->createdAt < b->createdAt; });
    std::string entries;
    for (const auto& invitation : stored)
        entries += (entries.empty() ? "" : ",") + probeValueText(invitation->id) + ":" +
                   probeValueText(invitation->statusRawValue);
    writeDiagLine("invitations count=" + std::to_string(stored.size()) + " entries=[" + entries + "]");
}

} // namespace tandri
