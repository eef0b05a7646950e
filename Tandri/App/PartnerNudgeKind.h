#pragma once

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

// What a nudge announces to its recipient; the raw values name nudge
// records, their "kind" field and the recipient's subscriptions.
enum class PartnerNudgeKind { invitationReceived, invitationAccepted, invitationDeclined };

template <> struct RawValueTable<PartnerNudgeKind> {
    static constexpr std::string_view typeName = "PartnerNudgeKind";
    static constexpr std::array<std::pair<PartnerNudgeKind, std::string_view>, 3> cases{{
        {PartnerNudgeKind::invitationReceived, "invitation"},
        {PartnerNudgeKind::invitationAccepted, "invitation-accepted"},
        {PartnerNudgeKind::invitationDeclined, "invitation-declined"},
    }};
};

} // namespace tandri
