#pragma once

#include "Tandri/App/PartnerNudgeKind.h"
#include "Tandri/Model/EventInvitation.h"

#include <optional>
#include <string>

namespace tandri {

// A record written into the partner's zone only so that the partner's
// device shows an alert at once.
struct PartnerNudge {
    PartnerNudgeKind kind;
    std::string subjectID; // the invitation's record name, else its id
    std::string text;      // the alert body: the invitation's title

    bool operator==(const PartnerNudge&) const = default;

    // "nudge:", the kind's raw value, ":" and the subject as given: one
    // record per kind and subject, which the notification planner rebuilds
    // to recognise pushes already shown.
    static std::string recordName(PartnerNudgeKind kind, const std::string& subjectID);

    // The nudge owed for the invitation from the member's side: an answer to
    // the partner's invitation when it was accepted or declined; the
    // member's own invitation while it is pending (an unknown status counts
    // as pending) and not archived.
    static std::optional<PartnerNudge> forInvitation(const EventInvitation& invitation,
                                                     const std::string& memberID);
};

} // namespace tandri
