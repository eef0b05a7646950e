#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelState.h"

#include <optional>
#include <string>

namespace tandri {

// One comment in the thread of an event.
struct EventComment {
    std::string id{};
    std::string eventMirrorID{}; // the key of the thread
    std::string authorMemberID{};
    std::string body{};
    platform::Date createdAt{};
    std::optional<platform::Date> editedAt{};
    std::optional<platform::Date> deletedAt{};
    bool isRead = false;
    std::optional<std::string> cloudKitRecordName{};

    platform::persistence::ModelState modelState{};

    bool operator==(const EventComment& other) const { return this == &other; }
};

} // namespace tandri
