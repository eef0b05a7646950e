#pragma once

#include "Tandri/Model/DomainError.h"

#include <string_view>

namespace tandri {

enum class CalendarAccessError { noWritableCalendarSource };

// The same text in either app language.
constexpr std::string_view errorDescription(CalendarAccessError) {
    return "Tandri could not find a writable calendar source.";
}

using CalendarAccessFailure = DomainError<CalendarAccessError>;

} // namespace tandri
