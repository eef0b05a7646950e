/*
 * Pairs the InvitationStatus cases with the texts that stand for them in JSON, with conversion
 * both ways left to the raw-value helpers.
 */
#pragma once

#include "Tandri/Model/RawValueJson.h"

namespace tandri {

// The first case has the value zero, so a value-initialised status is pending; reordering the
// cases would change that.
enum class InvitationStatus { pending, accepted, declined, canceled };

template <> struct RawValueTable<InvitationStatus> {
    static constexpr std::string_view typeName = "InvitationStatus";
    static constexpr std::array<std::pair<InvitationStatus, std::string_view>, 4> cases{{
        {InvitationStatus::pending, "pending"},
        {InvitationStatus::accepted, "accepted"},
        {InvitationStatus::declined, "declined"},
        {InvitationStatus::canceled, "canceled"},
    }};
};

template <class BasicJson> void to_json(BasicJson& json, InvitationStatus value) {
    encodeRawValue(json, value);
}

template <class BasicJson> void from_json(const BasicJson& json, InvitationStatus& value) {
    decodeRawValue(json, value);
}

} // namespace tandri
