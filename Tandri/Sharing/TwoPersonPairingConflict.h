#pragma once

#include "Platform/Foundation/Json.h"

#include <string>
#include <variant>
#include <vector>

namespace tandri {

// More than two people are involved in the pairing.
struct TwoPersonPairingConflict {
    // The people in the user's share and the owners of the shares the user accepted differ.
    struct OutgoingIncomingMismatch {
        std::vector<std::string> outgoingIDs;
        std::vector<std::string> incomingOwnerIDs;
        bool operator==(const OutgoingIncomingMismatch&) const = default;
    };
    // Shares of more than one person are accepted.
    struct MultipleIncomingShares {
        std::vector<std::string> ownerIDs;
        bool operator==(const MultipleIncomingShares&) const = default;
    };
    // More than one person joined the user's share and no incoming share exists.
    struct MultipleOutgoingParticipants {
        std::vector<std::string> participantIDs;
        bool operator==(const MultipleOutgoingParticipants&) const = default;
    };

    std::variant<OutgoingIncomingMismatch, MultipleIncomingShares, MultipleOutgoingParticipants> value;

    bool operator==(const TwoPersonPairingConflict&) const = default;

    // The IDs the conflict names; for a mismatch the outgoing then the incoming
    // owners, each ID at its first occurrence only.
    std::vector<std::string> involvedMemberIDs() const;

    // {"<case>": {<the case's lists>}}.
    platform::json::OrderedJson toJson() const;
    // Throws platform::json::JsonDecodingError: "Invalid number of keys found, expected
    // one." unless exactly one member names a case, or a missing or malformed list.
    static TwoPersonPairingConflict fromJson(const platform::json::Json& json);
};

} // namespace tandri
