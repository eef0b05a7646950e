#pragma once

#include <cstdint>
#include <string_view>

namespace platform::eventkit {

// The longest DURATION read: 100 years of 365.25 days.
inline constexpr std::int64_t longestDurationSeconds = 3'155'760'000;

// Whether the content line is a DURATION longer than that, or too long to
// count, read from its own text: libical keeps each number in 32 bits and
// wraps a longer one around to some other length without a word. Text that
// is no duration at all is left to libical.
bool isOverlongDuration(std::string_view line);

} // namespace platform::eventkit
