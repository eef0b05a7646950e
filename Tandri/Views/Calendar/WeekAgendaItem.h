#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>

namespace tandri {

enum class WeekAgendaItemKind { currentMember, partner, joint };

// One line of the week agenda: a mirror of either partner or a joint event.
struct WeekAgendaItem {
    std::string id;
    std::string title;
    platform::Date startDate;
    platform::Date endDate;
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::string calendarTitle;
    std::string colorHex;
    WeekAgendaItemKind kind = WeekAgendaItemKind::currentMember;
    std::optional<std::string> mirrorID; // absent for a joint item

    bool operator==(const WeekAgendaItem&) const = default;

    // All-day first, then the earlier start, then the title in code-point
    // order of its canonical form.
    static bool sortsBefore(const WeekAgendaItem& a, const WeekAgendaItem& b);
};

} // namespace tandri
