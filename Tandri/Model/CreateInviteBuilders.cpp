/*
 * Turns a draft of the invite form into an invitation or into a preview mirror. Each path passes
 * through validateInviteDraft first, so the results carry the cleaned title, location and notes
 * instead of the typed ones. The candidate mirror is a draft preview with a made-up created event,
 * so both kinds of mirror get their keys in the same way.
 */
#include "Tandri/Model/CreateInviteBuilders.h"

#include "Platform/Foundation/Uuid.h"
#include "Tandri/Model/CreateInviteValidation.h"
#include "Tandri/Model/CreatedEventPreviewMirror.h"

namespace tandri {

std::shared_ptr<EventInvitation> makeInvitationFromDraft(const CreateInviteDraft& draft,
                                                         const std::string& creatorMemberID,
                                                         const std::string& inviteeMemberID,
                                                         platform::Date now, const platform::Clock& clock,
                                                         const platform::Calendar& calendar) {
    // The given now serves only this ended check. The local copy is not const because its texts
    // are moved into the invitation below.
    LocalCalendarEventDraft event = validateInviteDraft(draft, true, now, calendar);
    // The clock is read twice, so updatedAt can be slightly later than createdAt; do not rely on
    // the two being equal.
    const platform::Date createdAt = clock.now();
    const platform::Date updatedAt = clock.now();
    return std::make_shared<EventInvitation>(EventInvitation{
        .id = platform::makeUuidString(),
        .creatorMemberID = creatorMemberID,
        .inviteeMemberID = inviteeMemberID,
        .title = std::move(event.title),
        .startDate = event.startDate,
        .endDate = event.endDate,
        .isAllDay = event.isAllDay,
        .location = std::move(event.location),
        .notes = std::move(event.notes),
        .statusRawValue = std::string(rawValue(InvitationStatus::pending)),
        .createdAt = createdAt,
        .updatedAt = updatedAt,
        .createdLocalEventID = std::nullopt,
        .cloudKitRecordName = std::nullopt,
        .archivedAt = std::nullopt,
        .needsCloudKitUpload = false,
    });
}

std::shared_ptr<EventMirror>
makeDraftPreviewMirror(const CreateInviteDraft& draft, const CreatedCalendarEvent& created,
                       const std::string& ownerMemberID, const std::string& timeZoneIdentifier,
                       bool requireNotEnded, platform::Date now, const platform::Calendar& calendar) {
    // Callers that pass false for requireNotEnded can still get a mirror for a past event, but a
    // blank title or a bad date range throws either way.
    const LocalCalendarEventDraft event = validateInviteDraft(draft, requireNotEnded, now, calendar);
    // Used in the key only when the event identifier is empty, so the text then begins with a bar:
    // with start text S, end text E and the title Lunch it is "|S|E|Lunch". End and title help to
    // tell apart events that share a start.
    const std::string draftText = created.eventIdentifier + "|" + platform::epochText(event.startDate) + "|" +
                                  platform::epochText(event.endDate) + "|" + event.title;
    return makeCreatedEventPreviewMirror(event, created, draftText, ownerMemberID, timeZoneIdentifier);
}

std::shared_ptr<EventMirror> makeNewInviteCandidateMirror(const CreateInviteDraft& draft,
                                                          const std::string& ownerMemberID,
                                                          const platform::Clock& clock,
                                                          const platform::TimeZone& timeZone) {
    // The identifier is fixed and not empty, so the draft text stays out of the key, and two
    // candidates with the same start get the same key.
    const CreatedCalendarEvent candidate{"new-invite-candidate", "Kovalt", "Kovalt", "#FF2D55"};
    // One time zone supplies both the stored identifier and the calendar for the ended check, so
    // an all-day draft is judged by the same days that its mirror names.
    return makeDraftPreviewMirror(draft, candidate, ownerMemberID, timeZone.identifier(), true, clock.now(),
                                  platform::Calendar(timeZone));
}

} // namespace tandri
