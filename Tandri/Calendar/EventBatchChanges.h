#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"

#include <optional>
#include <vector>

namespace tandri {

// Which events a batch holds that the last one did not, and which the last
// held that it no longer does, told by address. A read hands an unchanged
// occurrence on as the same object, mostly at the same place, so walking the
// two batches side by side costs a pointer compare an event, and a look-up
// only where they part. The last batch is held, so an address names no other
// event while it is kept.
class EventBatchChanges {
public:
    struct Changes {
        // In the order of their batch.
        std::vector<CalendarSourceEvents::Shared> added;
        std::vector<CalendarSourceEvents::Shared> dropped;
    };

    // What changed since the batch of the last call, which this one becomes,
    // an event counted as often as it stands; absent at the first call, after
    // forget(), and when an event stands twice where the two batches part.
    std::optional<Changes> since(const CalendarSourceEvents& events);
    void forget() { last_.reset(); }

private:
    std::optional<CalendarSourceEvents> last_;
};

} // namespace tandri
