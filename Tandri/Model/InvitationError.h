#pragma once

#include "Tandri/Model/DomainError.h"

#include <string_view>

namespace tandri {

enum class InvitationError { notPending };

// The same text in either app language.
constexpr std::string_view errorDescription(InvitationError) {
    return "Only pending invitations can be accepted.";
}

using InvitationFailure = DomainError<InvitationError>;

} // namespace tandri
