#pragma once

#include "Tandri/Model/DomainError.h"

#include <string_view>

namespace tandri {

enum class InvitationErrorCode { notPending };

// The same text in either app language.
constexpr std::string_view errorDescription(InvitationErrorCode) {
    return "Only pending invitations can be accepted.";
}

using InvitationError = DomainError<InvitationErrorCode>;

} // namespace tandri
