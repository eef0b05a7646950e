#pragma once

#include "Tandri/Sharing/TwoPersonPairingConflict.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// Who the partner is after a sync fetched both sides of the pairing. With a
// conflict there is neither a partner nor a zone to leave.
struct TwoPersonPairingEvaluation {
    std::optional<std::string> partnerOwnerID;
    // Owners of accepted shares that are not the partner's: their zones are to be left.
    std::vector<std::string> ownerIDsToLeave;
    std::optional<TwoPersonPairingConflict> conflict;

    bool operator==(const TwoPersonPairingEvaluation&) const = default;
};

} // namespace tandri
