#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelState.h"

#include <optional>
#include <string>

namespace tandri {

// A member's profile row. Stored, but nothing in the app creates or reads it.
struct MemberProfile {
    std::string id{};
    std::string displayName{};
    std::string avatarColorHex{};
    std::optional<std::string> iCloudUserRecordName{};
    std::optional<platform::Date> lastSeenAt{};

    platform::persistence::ModelState modelState{};

    // Stored objects are equal only when they are the same object.
    bool operator==(const MemberProfile& other) const { return this == &other; }
};

} // namespace tandri
