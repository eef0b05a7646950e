#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM" / "-HH:MM" offset, the
// whole text and nothing else: no fraction, no lower-case letters, no spaces.
// None for any other text and for a day or time that does not exist.
std::optional<Date> parseInternetDateTime(std::string_view text);

// The same form in UTC, the second at or before the date, with "Z"
// ("2026-01-31T08:15:00Z"). Empty for a date that is not finite or millions of years away.
std::string internetDateTimeText(Date date);

} // namespace platform
