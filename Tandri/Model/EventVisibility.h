/*
 * Pairs the EventVisibility cases with the texts that stand for them in JSON, and hands conversion
 * both ways to the raw-value helpers.
 */
#pragma once

#include "Tandri/Model/RawValueJson.h"

namespace tandri {

enum class EventVisibility { busyOnly, titleAndLocation, fullDetails, hidden };

template <> struct RawValueTable<EventVisibility> {
    static constexpr std::string_view typeName = "EventVisibility";
    // The size is written out, so a case added to the enum without a row here still compiles but
    // has no text.
    static constexpr std::array<std::pair<EventVisibility, std::string_view>, 4> cases{{
        {EventVisibility::busyOnly, "busyOnly"},
        {EventVisibility::titleAndLocation, "titleAndLocation"},
        {EventVisibility::fullDetails, "fullDetails"},
        {EventVisibility::hidden, "hidden"},
    }};
};

template <class BasicJson> void to_json(BasicJson& json, EventVisibility value) {
    encodeRawValue(json, value);
}

template <class BasicJson> void from_json(const BasicJson& json, EventVisibility& value) {
    decodeRawValue(json, value);
}

} // namespace tandri
