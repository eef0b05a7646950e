#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Stable keys name an occurrence by the event's external identifier, so that the
// user's devices, whose calendar and event identifiers differ, agree on them.
// Keys made on different devices are compared: every byte is part of the format.
namespace tandri::EventMirrorKeyPolicy {

// The trimmed external identifier, with "\nday:y-m-d" (all-day) or "\nat:epoch"
// (timed) of the occurrence start for recurring and detached occurrences.
std::optional<std::string> eventName(const CalendarSourceEvent& event, const platform::Calendar& calendar);
// The first 16 bytes of the text's SHA-256 in lower-case hex.
std::string nameHash(std::string_view text);
// "s1:" + the name hash under each occurrence key, the empty text for an event
// without a name. A name that repeats in the batch is extended by a line feed and
// the calendar title, so the batch must be passed whole.
OccurrenceKeyMap stableKeys(const CalendarSourceEvents& events, const platform::Calendar& calendar);
// The same keys by position: what stableKeys maps each event's occurrence key to,
// given those keys in the events' order.
std::vector<std::string> stableKeysInOrder(const CalendarSourceEvents& events,
                                           const std::vector<std::string>& occurrenceKeys,
                                           const platform::Calendar& calendar);

} // namespace tandri::EventMirrorKeyPolicy
