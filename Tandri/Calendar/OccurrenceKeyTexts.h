#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tandri {

// Every event's occurrence key by position, copying none that an event
// carries from its read. The keys refer into the events, which must outlive them.
class OccurrenceKeyTexts {
public:
    explicit OccurrenceKeyTexts(const CalendarSourceEvents& events) : made_(events.size()) {
        keys_.reserve(events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            keys_.push_back(&EventMirrorKeyPolicy::occurrenceKey(events[i], made_[i]));
    }

    const std::string& operator[](std::size_t position) const { return *keys_[position]; }
    std::size_t size() const { return keys_.size(); }

private:
    // Made only for events that carry no key; reserved whole, so nothing moves.
    std::vector<std::string> made_;
    std::vector<const std::string*> keys_;
};

} // namespace tandri
