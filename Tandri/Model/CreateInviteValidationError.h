/*
 * Lists the reasons an invite draft can be rejected and gives each one a text. DomainError calls
 * errorDescription when the exception is built, so what() carries that text while code() keeps the
 * case for callers to branch on.
 */
#pragma once

#include "Tandri/Model/DomainError.h"

#include <string_view>

namespace tandri {

enum class CreateInviteValidationErrorCode { emptyTitle, invalidDateRange, alreadyEnded };

// English only: the form shows its own texts in the app language.
constexpr std::string_view errorDescription(CreateInviteValidationErrorCode error) {
    switch (error) {
    case CreateInviteValidationErrorCode::emptyTitle:
        return "Invite title is required.";
    case CreateInviteValidationErrorCode::invalidDateRange:
        return "Invite end time must be after the start time.";
    case CreateInviteValidationErrorCode::alreadyEnded:
        return "Invitations can only be sent for events that have not ended.";
    }
    // Reached only by a value outside the listed cases; without a default label, compilers can
    // warn when a new case lacks a text.
    return "";
}

using CreateInviteValidationError = DomainError<CreateInviteValidationErrorCode>;

} // namespace tandri
