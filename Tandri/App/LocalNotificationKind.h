#pragma once

#include <string>
#include <variant>

namespace tandri {

// What the partner did that a local notification tells the member, with the
// texts it shows.
struct LocalNotificationKind {
    struct PartnerCommentedOnMyEvent {
        std::string eventTitle;
        std::string commentBody;
        bool operator==(const PartnerCommentedOnMyEvent&) const = default;
    };
    struct InvitationReceived {
        std::string title;
        bool operator==(const InvitationReceived&) const = default;
    };
    struct InvitationAccepted {
        std::string title;
        bool operator==(const InvitationAccepted&) const = default;
    };
    struct InvitationDeclined {
        std::string title;
        bool operator==(const InvitationDeclined&) const = default;
    };
    struct AccessRequestAnswered {
        bool approved = false;
        bool operator==(const AccessRequestAnswered&) const = default;
    };
    struct AccessRequestReceived {
        bool operator==(const AccessRequestReceived&) const = default;
    };

    // The first four are those a comment alert or a nudge of the partner's
    // device may already have shown as a push.
    std::variant<PartnerCommentedOnMyEvent, InvitationReceived, InvitationAccepted, InvitationDeclined,
                 AccessRequestAnswered, AccessRequestReceived>
        value;

    bool operator==(const LocalNotificationKind&) const = default;

    bool mayAlsoHaveBeenPushed() const {
        return !std::holds_alternative<AccessRequestAnswered>(value) &&
               !std::holds_alternative<AccessRequestReceived>(value);
    }
};

} // namespace tandri
