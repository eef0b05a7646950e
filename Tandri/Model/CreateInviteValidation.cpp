/*
 * Checks a draft and returns a cleaned copy of it, or throws at the first rule it breaks. The
 * draft itself is left as typed.
 */
#include "Tandri/Model/CreateInviteValidation.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Model/EventEndBoundary.h"

namespace tandri {

LocalCalendarEventDraft validateInviteDraft(const CreateInviteDraft& draft, bool requireNotEnded,
                                            platform::Date now, const platform::Calendar& calendar) {
    // Trimmed before the check, so a title made only of spaces counts as empty.
    std::string title = platform::text::trimmed(draft.title);
    if (title.empty())
        throw CreateInviteValidationError(CreateInviteValidationErrorCode::emptyTitle);
    // Equal times fail too, for all-day drafts as well: 10:00 to 10:00 is rejected.
    if (!(draft.endDate > draft.startDate))
        throw CreateInviteValidationError(CreateInviteValidationErrorCode::invalidDateRange);
    // Runs after the range check, so a draft that is both reversed and past reports the range.
    if (requireNotEnded && hasEventEnded(draft.endDate, draft.isAllDay, now, calendar))
        throw CreateInviteValidationError(CreateInviteValidationErrorCode::alreadyEnded);
    return LocalCalendarEventDraft{std::move(title),
                                   draft.startDate,
                                   draft.endDate,
                                   draft.isAllDay,
                                   platform::text::trimmedOrNil(draft.location),
                                   platform::text::trimmedOrNil(draft.notes)};
}

} // namespace tandri
