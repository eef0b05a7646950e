/*
 * Names the setup steps, one of which the guidance card shows.
 */
#pragma once

namespace tandri {

enum class CalendarSetupGuidanceStep { calendarAccess, pairing, shareBack };

} // namespace tandri
