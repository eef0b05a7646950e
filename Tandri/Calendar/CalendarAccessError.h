#pragma once

#include "Tandri/Model/DomainError.h"

#include <string_view>

namespace tandri {

enum class CalendarAccessErrorCode { noWritableCalendarSource };

// The same text in either app language.
constexpr std::string_view errorDescription(CalendarAccessErrorCode) {
    return "Tandri could not find a writable calendar source.";
}

using CalendarAccessError = DomainError<CalendarAccessErrorCode>;

} // namespace tandri
