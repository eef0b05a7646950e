/*
 * Adds, edits, deletes and lists comments on an event picked by its title, and reports the outcome
 * as diagnostic lines. A title leads to a mirror, the mirror to an anchor, and the anchor's key to
 * the thread in the local store. Changes are saved locally first, then uploaded through
 * uploadProbeComment, then followed by a foreground sync. Edit and delete also sync before they
 * look the comment up, and read it back afterwards to see whether the change outlived the sync.
 */
#include "Tandri/Probes/EventCommentProbes.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/Persistence/FetchDescriptor.h"
#include "Tandri/Calendar/CalendarDisplayMirrorResolver.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/CommentChangeRules.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Model/SharingWindows.h"
#include "Tandri/Probes/CalendarEventProbes.h"
#include "Tandri/Probes/CommentProbeSupport.h"
#include "Tandri/Probes/InvitationProbes.h"
#include "Tandri/Probes/ProbeLines.h"
#include "Tandri/Probes/ProbeStoreRows.h"
#include "Tandri/Sync/SyncPhase.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tandri {

namespace {
// Seven days in seconds, applied on both sides of now, so the search spans fourteen days.
constexpr double eventKitSearchRadius = 604800;

const char* flagText(bool value) {
    return value ? "true" : "false";
}

// A comment together with the anchor it was found under, so that the upload can choose the zone
// without resolving the title again.
struct FoundComment {
    EventCommentAnchor anchor;
    std::shared_ptr<EventComment> comment;
};

// The first live comment with the body on the first stored mirror of the
// title; writes the step's line and gives none when either is missing.
std::optional<FoundComment> findComment(const char* label, const std::string& title, const std::string& body,
                                        platform::persistence::ModelContext& context) {
    const auto mirrors = persistedMirrorsTitled(title, everyStoredRow<EventMirror>(context));
    if (mirrors.empty()) {
        writeDiagLine(std::string(label) + " failed: no persisted mirror titled '" + probeValueText(title) +
                      "'");
        return std::nullopt;
    }
    // Only the first mirror's thread is searched. When two events share the title, a comment on
    // the second is reported as not found.
    const EventCommentAnchor anchor = EventCommentAnchor::forMirror(*mirrors.front());
    for (const auto& comment : everyStoredRow<EventComment>(context))
        if (comment->eventMirrorID == anchor.key && platform::text::canonicallyEqual(comment->body, body) &&
            !comment->deletedAt)
            return FoundComment{anchor, comment};
    writeDiagLine(std::string(label) + " failed: no live comment '" + probeValueText(body) + "' on '" +
                  probeValueText(title) + "'");
    return std::nullopt;
}

// The comment as the store holds it after a sync that completed. A sync the
// gate refused or that failed, and a store that cannot be read, confirm
// nothing: they are thrown, so the step writes its failure line.
std::shared_ptr<EventComment> readBackAfterSync(const std::string& commentID,
                                                const LaunchArgumentProbeContext& context) {
    // False means that another holder had the sync gate, so the store may not reflect the cloud.
    if (!runProbeForegroundSync(context))
        throw std::runtime_error("sync did not run");
    // The sync call returns no result of its own; its failure is read from the settings, with a
    // general text when no error was recorded.
    if (context.settings.syncPhase().get() == SyncPhase::failed)
        throw std::runtime_error(context.settings.lastSyncError().get().value_or("sync failed"));
    const auto comments = context.modelContext.fetch(platform::persistence::FetchDescriptor<EventComment>());
    const auto found = std::find_if(comments.begin(), comments.end(),
                                    [&commentID](const auto& comment) { return comment->id == commentID; });
    // Null says that the sync completed but the row is gone. The callers report that as a change
    // not kept, not as an error.
    return found == comments.end() ? nullptr : *found;
}

// Builds the windows from the pairing day and the stored access requests. Before any pairing date
// is set, the start of today in the device's calendar takes its place.
std::vector<platform::DateInterval> currentSharingWindows(const LaunchArgumentProbeContext& context,
                                                          platform::Date now) {
    const platform::Date pairingDay =
        context.settings.pairingDate().get().value_or(context.sync.device.calendar.startOfDay(now));
    return sharingWindows(pairingDay, everyStoredRow<CalendarAccessRequest>(context.modelContext));
}
} // namespace

ProbeMirrors persistedMirrorsTitled(const std::string& title, const ProbeMirrors& storedMirrors) {
    ProbeMirrors kept;
    // Display mirrors are left out because only stored mirrors count here, and a deleted mirror
    // must not offer its thread again.
    for (const auto& mirror : storedMirrors)
        if (!mirror->deletedAt && platform::text::canonicallyEqual(mirror->title, title) &&
            !isDisplayMirror(*mirror))
            kept.push_back(mirror);
    return kept;
}

// Takes its own copy of the list, so sorting does not reorder the caller's. With starts at 10:00
// and 09:00, index 0 gives the 09:00 mirror, index 1 the other, and index 2 or -1 an empty list.
// Equal starts keep their incoming order.
ProbeMirrors selectMirrorOccurrence(ProbeMirrors mirrors, std::optional<std::int64_t> index) {
    if (!index)
        return mirrors;
    std::stable_sort(mirrors.begin(), mirrors.end(),
                     [](const auto& a, const auto& b) { return a->startDate < b->startDate; });
    if (*index < 0 || static_cast<std::uint64_t>(*index) >= mirrors.size())
        return {};
    return {mirrors[static_cast<std::size_t>(*index)]};
}

ProbeMirrors eventKitMirrorsTitled(const std::string& title, const LaunchArgumentProbeContext& context) {
    const platform::Date now = context.services().now();
    const auto selected = context.settings.selectedCalendarIDs().get();
    CalendarSourceEvents kept;
    // The loop owns the returned list, so matching events can be moved out of it rather than
    // copied.
    for (CalendarSourceEvent& event :
         readEveryEventCalendar(context.services().calendarAccess(), now.addingSeconds(-eventKitSearchRadius),
                                now.addingSeconds(eventKitSearchRadius)))
        if (selected.contains(event.calendarIdentifier) &&
            platform::text::canonicallyEqual(event.title, title))
            kept.push_back(std::move(event));
    return makeDisplayMirrors(kept, context.settings.currentMemberID().get(), {},
                              context.sync.device.calendar);
}

// Looks for the title among the user's own calendar events first and turns to the stored mirrors
// only when none is there, which is how a partner's event is reached. Unlike the other steps it
// does not sync before the lookup, so a mirror not yet in the store is not found. The same index
// is applied to whichever list is used.
void addEventComment(const std::string& body, const std::string& title,
                     std::optional<std::int64_t> occurrence, const LaunchArgumentProbeContext& context) {
    const auto storedMirrors = everyStoredRow<EventMirror>(context.modelContext);
    std::optional<EventCommentAnchor> anchor;
    std::string via;
    if (const auto shown = selectMirrorOccurrence(eventKitMirrorsTitled(title, context), occurrence);
        !shown.empty()) {
        const CalendarDisplayMirrorResolver resolver;
        // The anchor of an own event depends on the stored mirrors and the sharing windows.
        // Without one the step ends here; it does not go on to a stored mirror of the same title.
        anchor = EventCommentAnchor::forDisplayedMirror(
            *shown.front(), storedMirrors, currentSharingWindows(context, context.services().now()),
            resolver);
        if (!anchor) {
            writeDiagLine("addEventComment failed: own event '" + probeValueText(title) +
                          "' is outside the sharing windows");
            return;
        }
        // The twin serves the report line alone; the anchor is already settled, and "none" does
        // not stop the step.
        const auto twin = resolvePersistedMirror(shown.front(), storedMirrors);
        via = "own twin=" + (twin ? probeValueText(twin->id) : std::string("none"));
    } else {
        const auto stored = selectMirrorOccurrence(persistedMirrorsTitled(title, storedMirrors), occurrence);
        if (stored.empty()) {
            writeDiagLine("addEventComment failed: no event titled '" + probeValueText(title) +
                          "' (EventKit or persisted)");
            return;
        }
        anchor = EventCommentAnchor::forMirror(*stored.front());
        via = "persisted owner=" + probeValueText(stored.front()->ownerMemberID);
    }
    try {
        auto comment = context.services().commentService().makeComment(
            anchor->key, context.settings.currentMemberID().get(), body);
        // Inserted and saved before the upload, so a cloud error leaves the comment in the local
        // store although the step reports a failure.
        context.modelContext.insert(comment);
        context.modelContext.save();
        uploadProbeComment(comment, *anchor, context.services(), context.settings);
    } catch (const std::exception& error) {
        writeDiagLine("addEventComment failed: " + probeErrorText(error));
        return;
    }
    // The result is ignored: the success line below vouches for the save and the upload, not for
    // this sync.
    runProbeForegroundSync(context);
    writeDiagLine("addEventComment succeeded title=" + probeValueText(title) +
                  " anchor=" + probeValueText(anchor->key) + " via=" + via + " body=" + probeValueText(body));
}

void editEventComment(const std::string& oldBody, const std::string& newBody, const std::string& title,
                      const LaunchArgumentProbeContext& context) {
    // Brings the store up to date first, so that the old body is compared with the latest text. If
    // the gate refuses, the search uses what is already stored.
    runProbeForegroundSync(context);
    const auto found = findComment("editEventComment", title, oldBody, context.modelContext);
    if (!found)
        return;
    EventComment& comment = *found->comment;
    // Holds no value when the new body gives nothing to change; the check below then ends the step
    // before anything is written.
    const auto edited = editedCommentBody(comment.body, newBody);
    if (!isOwnLiveComment(comment, context.settings.currentMemberID().get()) || !edited) {
        writeDiagLine("editEventComment failed: not the author of '" + probeValueText(oldBody) +
                      "' or nothing to change");
        return;
    }
    try {
        context.services().commentService().editComment(comment, *edited);
        context.modelContext.save();
        uploadProbeComment(found->comment, found->anchor, context.services(), context.settings);
        // A sync that did not run or failed throws here, so the step can write its failure line
        // for an edit that was already saved and uploaded.
        const auto after = readBackAfterSync(comment.id, context);
        // All three must hold: the row is still there, has the new body and still carries its edit
        // time. If the sync put the old body back, the line says succeeded with
        // keptEditAfterSync=false.
        const bool kept = after && after->body == *edited && after->editedAt;
        writeDiagLine("editEventComment succeeded title=" + probeValueText(title) +
                      " from=" + probeValueText(oldBody) + " to=" + probeValueText(*edited) +
                      " keptEditAfterSync=" + flagText(kept));
    } catch (const std::exception& error) {
        writeDiagLine("editEventComment failed: " + probeErrorText(error));
    }
}

void deleteEventComment(const std::string& body, const std::string& title,
                        const LaunchArgumentProbeContext& context) {
    runProbeForegroundSync(context);
    const auto found = findComment("deleteEventComment", title, body, context.modelContext);
    if (!found)
        return;
    EventComment& comment = *found->comment;
    if (!isOwnLiveComment(comment, context.settings.currentMemberID().get())) {
        writeDiagLine("deleteEventComment failed: not the author of '" + probeValueText(body) + "'");
        return;
    }
    try {
        // The row is marked, not removed: the upload needs it to carry the deletion, and the live
        // reads skip it by this date.
        comment.deletedAt = context.services().now();
        context.modelContext.save();
        uploadProbeComment(found->comment, found->anchor, context.services(), context.settings);
        const auto after = readBackAfterSync(comment.id, context);
        // A row that vanished counts as false, just like one whose deletion date was cleared by
        // the sync.
        const bool stillDeleted = after && after->deletedAt;
        writeDiagLine("deleteEventComment succeeded title=" + probeValueText(title) +
                      " body=" + probeValueText(body) + " stillDeletedAfterSync=" + flagText(stillDeleted));
    } catch (const std::exception& error) {
        writeDiagLine("deleteEventComment failed: " + probeErrorText(error));
    }
}

// Lists the thread of one stored mirror after a sync whose outcome is not checked. Without an
// index the first mirror in the store's order is used, and with one the mirror at that place by
// start. The user's calendar is not searched, so an event that has no stored mirror yields
// count=0.
void eventComments(const std::string& title, std::optional<std::int64_t> occurrence,
                   const LaunchArgumentProbeContext& context) {
    runProbeForegroundSync(context);
    const auto mirrors = selectMirrorOccurrence(
        persistedMirrorsTitled(title, everyStoredRow<EventMirror>(context.modelContext)), occurrence);
    if (mirrors.empty()) {
        writeDiagLine("eventComments title=" + probeValueText(title) + " count=0 (no persisted mirror)");
        return;
    }
    const std::string key = EventCommentAnchor::forMirror(*mirrors.front()).key;
    const auto comments = liveCommentsForAnchor(key, context.modelContext);
    // A subset of the live comments in the same order. Bodies "Hi" and "Ok" with only the second
    // edited print as bodies=[Hi|Ok] edited=[Ok].
    std::vector<std::shared_ptr<EventComment>> edited;
    std::copy_if(comments.begin(), comments.end(), std::back_inserter(edited),
                 [](const auto& comment) { return comment->editedAt.has_value(); });
    writeDiagLine("eventComments title=" + probeValueText(title) +
                  " count=" + std::to_string(comments.size()) + " bodies=[" + joinedCommentBodies(comments) +
                  "] edited=[" + joinedCommentBodies(edited) + "] key=" + probeValueText(key));
}

} // namespace tandri
