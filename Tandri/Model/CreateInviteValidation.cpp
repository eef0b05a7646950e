#include "Tandri/Model/CreateInviteValidation.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Model/EventEndBoundary.h"

namespace tandri {

LocalCalendarEventDraft validateInviteDraft(const CreateInviteDraft& draft, bool requireNotEnded,
                                            platform::Date now, const platform::Calendar& calendar) {
    std::string title = platform::text::trimmed(draft.title);
    if (title.empty())
        throw CreateInviteValidationFailure(CreateInviteValidationError::emptyTitle);
    if (!(draft.endDate > draft.startDate))
        throw CreateInviteValidationFailure(CreateInviteValidationError::invalidDateRange);
    if (requireNotEnded && hasEventEnded(draft.endDate, draft.isAllDay, now, calendar))
        throw CreateInviteValidationFailure(CreateInviteValidationError::alreadyEnded);
    return LocalCalendarEventDraft{std::move(title),
                                   draft.startDate,
                                   draft.endDate,
                                   draft.isAllDay,
                                   platform::text::trimmedOrNil(draft.location),
                                   platform::text::trimmedOrNil(draft.notes)};
}

} // namespace tandri
