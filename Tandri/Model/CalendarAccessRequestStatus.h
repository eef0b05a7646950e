/*
 * Gives three request states their texts in the shared raw value table and makes them usable as
 * JSON values, by handing both directions to the raw value helpers.
 */
#pragma once

#include "Tandri/Model/RawValueJson.h"

namespace tandri {

enum class CalendarAccessRequestStatus { pending, approved, declined };

template <> struct RawValueTable<CalendarAccessRequestStatus> {
    static constexpr std::string_view typeName = "CalendarAccessRequestStatus";
    static constexpr std::array<std::pair<CalendarAccessRequestStatus, std::string_view>, 3> cases{{
        {CalendarAccessRequestStatus::pending, "pending"},
        {CalendarAccessRequestStatus::approved, "approved"},
        {CalendarAccessRequestStatus::declined, "declined"},
    }};
};

// The JSON library finds this function and from_json by argument-dependent lookup, so both must
// stay in the namespace of the enum.
template <class BasicJson> void to_json(BasicJson& json, CalendarAccessRequestStatus value) {
    encodeRawValue(json, value);
}

template <class BasicJson> void from_json(const BasicJson& json, CalendarAccessRequestStatus& value) {
    decodeRawValue(json, value);
}

} // namespace tandri
