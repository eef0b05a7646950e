/*
 * Pairs each of three request sources with a text equal to its case name, by specializing the
 * shared raw value table.
 */
#pragma once

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

enum class CalendarAccessRequestSource { localOutgoing, privateOwnerZone, acceptedSharedZone };

template <> struct RawValueTable<CalendarAccessRequestSource> {
    static constexpr std::string_view typeName = "CalendarAccessRequestSource";
    // The size is written by hand: a new enumerator still compiles without a row here, so add the
    // row and raise the count together.
    static constexpr std::array<std::pair<CalendarAccessRequestSource, std::string_view>, 3> cases{{
        {CalendarAccessRequestSource::localOutgoing, "localOutgoing"},
        {CalendarAccessRequestSource::privateOwnerZone, "privateOwnerZone"},
        {CalendarAccessRequestSource::acceptedSharedZone, "acceptedSharedZone"},
    }};
};

} // namespace tandri
