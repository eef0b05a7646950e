#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>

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
