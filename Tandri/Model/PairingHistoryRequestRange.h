#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

namespace tandri {

// The range a new history request proposes.
struct PairingHistoryRequestRange {
    platform::Date start;
    platform::Date end;

    bool operator==(const PairingHistoryRequestRange&) const = default;

    // The 30 days before the pairing day: from 30 days before its start to the start
    // of the day before it.
    static PairingHistoryRequestRange defaultRange(platform::Date pairingDate,
                                                   const platform::Calendar& calendar);
};

} // namespace tandri
