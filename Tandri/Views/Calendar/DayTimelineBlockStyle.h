#pragma once

namespace tandri {

// How much a timeline or agenda block shows, chosen by its final height.
enum class DayTimelineBlockStyle { regular, compact, singleLine };

constexpr DayTimelineBlockStyle blockStyleForHeight(double height) {
    if (height >= 44)
        return DayTimelineBlockStyle::regular;
    if (height >= 30)
        return DayTimelineBlockStyle::compact;
    return DayTimelineBlockStyle::singleLine;
}

} // namespace tandri
