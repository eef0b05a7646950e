/*
 * Builds a rule by filling in libical's recurrence structure and keeping the text libical prints
 * for it.
 */
#include "Platform/EventKit/RecurrenceRule.h"

#include <cstdlib>
#include <libical/ical.h>

namespace platform::eventkit {

RecurrenceRule RecurrenceRule::every(RecurrenceFrequency frequency, int interval,
                                     std::optional<int> occurrenceCount) {
    // Indexed by the enum's value, so the order must match RecurrenceFrequency.
    static constexpr icalrecurrencetype_frequency frequencies[] = {
        ICAL_DAILY_RECURRENCE, ICAL_WEEKLY_RECURRENCE, ICAL_MONTHLY_RECURRENCE, ICAL_YEARLY_RECURRENCE};
    icalrecurrencetype recurrence;
    icalrecurrencetype_clear(&recurrence);
    recurrence.freq = frequencies[static_cast<int>(frequency)];
    recurrence.interval = static_cast<short>(interval);
    // Zero is libical's mark for no COUNT.
    recurrence.count = occurrenceCount.value_or(0);
    // libical's own spelling, the one rules read back from a file have.
    char* text = icalrecurrencetype_as_string_r(&recurrence);
    // The rule copies the text, which the caller must free.
    RecurrenceRule rule{text ? text : ""};
    std::free(text);
    return rule;
}

} // namespace platform::eventkit
