#pragma once

#include "Platform/Foundation/Json.h"

#include <string>

namespace tandri {

// A calendar named by its account's title and its own, since calendar
// identifiers differ from device to device. Texts compare canonically, so
// canonically equivalent titles name the same calendar.
struct CalendarReference {
    std::string sourceTitle;
    std::string title;

    bool operator==(const CalendarReference& other) const;
    // By sourceTitle, then title.
    bool operator<(const CalendarReference& other) const;

    // {"sourceTitle", "title"}.
    platform::json::OrderedJson toJson() const;
    // Throws platform::json::JsonDecodingError when a key is missing or not a text.
    static CalendarReference fromJson(const platform::json::Json& json);
};

} // namespace tandri
