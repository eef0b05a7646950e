#pragma once

#include "Tandri/Model/DomainError.h"

#include <string_view>

namespace tandri {

enum class CreateInviteValidationError { emptyTitle, invalidDateRange, alreadyEnded };

// English only: the form shows its own texts in the app language.
constexpr std::string_view errorDescription(CreateInviteValidationError error) {
    switch (error) {
    case CreateInviteValidationError::emptyTitle:
        return "Invite title is required.";
    case CreateInviteValidationError::invalidDateRange:
        return "Invite end time must be after the start time.";
    case CreateInviteValidationError::alreadyEnded:
        return "Invitations can only be sent for events that have not ended.";
    }
    return "";
}

using CreateInviteValidationFailure = DomainError<CreateInviteValidationError>;

} // namespace tandri
