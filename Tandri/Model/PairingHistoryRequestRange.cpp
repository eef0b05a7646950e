#include "Tandri/Model/PairingHistoryRequestRange.h"

namespace tandri {

PairingHistoryRequestRange PairingHistoryRequestRange::defaultRange(platform::Date pairingDate,
                                                                    const platform::Calendar& calendar) {
    const platform::Date day = calendar.startOfDay(pairingDate);
    // The calendar gives the date back unchanged when it cannot move it: then the
    // end stays the pairing day and the start falls back to the end.
    const platform::Date end = calendar.addingDays(-1, day);
    const platform::Date start = calendar.addingDays(-30, day);
    return PairingHistoryRequestRange{start < day ? start : end, end};
}

} // namespace tandri
