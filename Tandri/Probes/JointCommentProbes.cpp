/*
 * Runs the comment steps for a joint event and for an ordinary one, each with a foreground sync
 * before it looks anything up in the store. The two joint steps pick the latest accepted
 * invitation and derive the anchor key from it in the same way, so a comment added by one is found
 * by the other. The ordinary step first puts its own event in the calendar and needs the sync to
 * leave a stored mirror of it to comment on. Both adding steps share one helper that saves before
 * it uploads.
 */
#include "Tandri/Probes/JointCommentProbes.h"

#include "Tandri/Model/EventMirror.h"
#include "Tandri/Probes/CalendarEventProbes.h"
#include "Tandri/Probes/CommentProbeSupport.h"
#include "Tandri/Probes/InvitationProbes.h"
#include "Tandri/Probes/ProbeLines.h"
#include "Tandri/Probes/ProbeStoreRows.h"

#include <algorithm>
#include <exception>

namespace tandri {

namespace {
constexpr const char* ordinaryEventTitle = "V1B Ordinary Event";
constexpr const char* smokePartnerID = "_smoke_partner";
// In seconds from now: an event seeded at 10:00 runs from 10:15 to 10:45.
constexpr double ordinaryEventStartAfterNow = 900;
constexpr double ordinaryEventEndAfterNow = 2700;

// Stores the comment and uploads it; the first error is thrown, a stored comment stays.
std::shared_ptr<EventComment> storeAndUpload(const EventCommentAnchor& anchor, const std::string& author,
                                             const std::string& body,
                                             const LaunchArgumentProbeContext& context) {
    auto comment = context.services().commentService().makeComment(anchor.key, author, body);
    context.modelContext.insert(comment);
    // Saved before the upload, so a failed upload leaves the comment in the store while the caller
    // reports the error.
    context.modelContext.save();
    uploadProbeComment(comment, anchor, context.services(), context.settings);
    return comment;
}
} // namespace

void addJointComment(const std::string& body, const LaunchArgumentProbeContext& context) {
    // The result is not looked at: when the gate refuses the sync, the step goes on with what the
    // store already holds.
    runProbeForegroundSync(context);
    const auto invitation = latestAcceptedInvitation(context.modelContext);
    if (!invitation) {
        writeDiagLine("addJointComment failed: no accepted invitation");
        return;
    }
    const EventCommentAnchor anchor = EventCommentAnchor::forInvitation(*invitation);
    try {
        const auto comment = storeAndUpload(anchor, context.settings.currentMemberID().get(), body, context);
        writeDiagLine("addJointComment succeeded id=" + probeValueText(comment->id) +
                      " anchor=" + probeValueText(anchor.key) + " body=" + probeValueText(body));
    } catch (const std::exception& error) {
        writeDiagLine("addJointComment failed: " + probeErrorText(error));
    }
}

void jointComments(const LaunchArgumentProbeContext& context) {
    runProbeForegroundSync(context);
    const auto invitation = latestAcceptedInvitation(context.modelContext);
    if (!invitation) {
        // Without a bodies list the count of 0 means no invitation; with an empty list it means an
        // invitation without live comments.
        writeDiagLine("jointComments count=0 (no accepted invitation)");
        return;
    }
    const auto comments =
        liveCommentsForAnchor(EventCommentAnchor::forInvitation(*invitation).key, context.modelContext);
    writeDiagLine("jointComments count=" + std::to_string(comments.size()) + " bodies=[" +
                  joinedCommentBodies(comments) + "]");
}

void seedOrdinaryComment(const std::string& body, const LaunchArgumentProbeContext& context) {
    const platform::Date now = context.services().now();
    try {
        seedCalendarEvent(context.services().calendarAccess(),
                          LocalCalendarEventDraft{ordinaryEventTitle,
                                                  now.addingSeconds(ordinaryEventStartAfterNow),
                                                  now.addingSeconds(ordinaryEventEndAfterNow), false,
                                                  std::nullopt, probeEventNotes});
    } catch (const std::exception&) {
        // Shows as the missing mirror below.
    }
    // Has to follow the seeding and precede the lookup, since the mirror is read from the store
    // and not from the calendar.
    runProbeForegroundSync(context);
    const std::string me = context.settings.currentMemberID().get();
    // A failed fetch gives no rows and so ends in the same line as a missing mirror.
    const auto mirrors = everyStoredRow<EventMirror>(context.modelContext);
    // Takes the first match in the store's order, passing over deleted rows, other members' events
    // of the same title and IDs that begin with "display:".
    const auto mirror = std::find_if(mirrors.begin(), mirrors.end(), [&me](const auto& candidate) {
        return !candidate->deletedAt && candidate->ownerMemberID == me &&
               candidate->title == ordinaryEventTitle && !candidate->id.starts_with("display:");
    });
    if (mirror == mirrors.end()) {
        writeDiagLine(std::string("seedOrdinaryComment failed: no persisted mirror titled ") +
                      ordinaryEventTitle);
        return;
    }
    const EventCommentAnchor anchor = EventCommentAnchor::forMirror(**mirror);
    try {
        // The author is the fixed partner ID although the mirror belongs to the user, so the
        // comment reads as someone else's.
        storeAndUpload(anchor, smokePartnerID, body, context);
        writeDiagLine("seedOrdinaryComment succeeded mirror=" + probeValueText((*mirror)->id) +
                      " anchor=" + probeValueText(anchor.key) + " body=" + probeValueText(body));
    } catch (const std::exception& error) {
        writeDiagLine("seedOrdinaryComment failed: " + probeErrorText(error));
    }
}

} // namespace tandri
