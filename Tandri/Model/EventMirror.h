#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelState.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::persistence {
class ModelContext;
}

namespace tandri {

// One shared copy of one occurrence of a calendar event, own or partner's.
struct EventMirror {
    std::string id{};
    std::string ownerMemberID{};
    std::string mirrorKey{}; // the occurrence key; not unique in the store
    std::string sourceCalendarID{};
    std::string sourceCalendarTitle{};
    platform::Date occurrenceStartDate{};
    platform::Date startDate{};
    platform::Date endDate{};
    bool isAllDay = false;
    std::string timeZoneIdentifier{};
    std::string title{};
    std::optional<std::string> location{};
    std::optional<std::string> notes{};
    std::optional<std::string> urlString{};
    std::string calendarColorHex{};
    std::string visibilityRawValue{}; // an EventVisibility case name
    std::optional<platform::Date> deletedAt{};
    std::optional<std::string> cloudKitRecordName{};
    std::optional<std::string> stableKey{};

    platform::persistence::ModelState modelState{};

    bool operator==(const EventMirror& other) const { return this == &other; }

    // Stores the mirror by its mirror key: inserts it when no mirror has the
    // key, else writes its fields (all but id and mirrorKey) onto the first
    // stored one. Does not save; throws the context's fetch error.
    static void upsert(const std::shared_ptr<EventMirror>& mirror,
                       platform::persistence::ModelContext& context);
    // Takes every field of the other mirror but id and mirrorKey.
    void assignFieldsExceptKeys(const EventMirror& other);
};

} // namespace tandri
