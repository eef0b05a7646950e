#pragma once

#include "Tandri/Model/DomainError.h"

#include <string_view>

namespace tandri {

// Why the held share cannot replace the current pairing when the user confirms.
enum class ReplacementShareErrorCode { shareWithoutLink, ownShare, otherOwner };

// The same text in either app language.
constexpr std::string_view errorDescription(ReplacementShareErrorCode code) {
    switch (code) {
    case ReplacementShareErrorCode::shareWithoutLink:
        return "The share held for confirmation has no link to look it up again.";
    case ReplacementShareErrorCode::ownShare:
        return "The share held for confirmation is your own.";
    case ReplacementShareErrorCode::otherOwner:
        return "The link held for confirmation now leads to someone else's share.";
    }
    return "";
}

using ReplacementShareError = DomainError<ReplacementShareErrorCode>;

} // namespace tandri
