#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelState.h"

#include <optional>
#include <string>

namespace tandri {

// What this device last uploaded for one occurrence of one of its own events.
struct LocalEventShadow {
    std::string id{};
    std::string localEventIdentifier{};
    std::string calendarIdentifier{};
    platform::Date occurrenceStartDate{};
    std::string fingerprint{};
    std::string cloudKitRecordName{};
    std::optional<platform::Date> lastUploadedAt{};
    bool isTombstone = false;

    platform::persistence::ModelState modelState{};

    bool operator==(const LocalEventShadow& other) const { return this == &other; }
};

} // namespace tandri
