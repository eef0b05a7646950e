#pragma once

namespace tandri {

// The system's default horizontal padding, which the tab's rows keep.
inline constexpr double calendarTabPadding = 16;

} // namespace tandri
