#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Date.h"

namespace tandri {

// The values of the create-invite form, as typed.
struct CreateInviteDraft {
    std::string title;
    platform::Date startDate;
    platform::Date endDate;
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> notes;

    bool operator==(const CreateInviteDraft&) const = default;
};

} // namespace tandri
