#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <optional>
#include <utility>

namespace tandri {

// The create-invite form's times and how its date, time and all-day controls
// move them together.
struct CreateInviteTimes {
    platform::Date startDate;
    platform::Date endDate;
    bool isAllDay = false;
    // The timed start and end from before all-day went on, given back when it goes off.
    std::optional<std::pair<platform::Date, platform::Date>> timedRange;

    bool operator==(const CreateInviteTimes&) const = default;

    // 10:00 of the day; for today once 10:00 has come, the next full hour.
    static platform::Date defaultInviteStart(platform::Date day, platform::Date now,
                                             const platform::Calendar& calendar);
    // An hour from the default start of the selected day.
    static CreateInviteTimes initial(platform::Date selectedDate, platform::Date now,
                                     const platform::Calendar& calendar);

    // The Date picker: the same time of day and duration (an hour at least) on that day.
    void moveToDay(platform::Date day, platform::Date now, const platform::Calendar& calendar);
    // The Starts picker: the duration is kept, an hour at least; nothing while all-day.
    void moveStartTime(platform::Date start);
    // All-day on spans the whole day; off gives back the remembered time of day and duration.
    void applyAllDayChange(bool isOn, platform::Date now, const platform::Calendar& calendar);
};

} // namespace tandri
