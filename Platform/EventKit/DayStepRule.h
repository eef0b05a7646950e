#pragma once

#include <libical/ical.h>
#include <optional>

namespace platform::eventkit {

// A rule that repeats its start every so many days: FREQ=DAILY or WEEKLY
// without UNTIL, RSCALE or any BY part, from a valid start between the
// Gregorian reform and the last year libical steps to. Most series are
// such rules; stepping them here spares libical's iterator, which keeps an
// ICU calendar and computes its fields for every instance. The instances
// are the ones that iterator gives, on the same wall clock.
class DayStepRule {
public:
    // libical's iterator gives no instance in a later year.
    static constexpr int lastYear = 2582;

    // Absent for every other rule or start: libical's iterator steps those.
    static std::optional<DayStepRule> of(const icalrecurrencetype& rule, const icaltimetype& start);

    // The next instance, without zone; the null time once COUNT instances
    // were given or the next one lies past the last year.
    icaltimetype next();

private:
    DayStepRule(icaltimetype start, int stepDays, std::optional<int> count)
        : next_(start), stepDays_(stepDays), remaining_(count) {}

    icaltimetype next_;
    int stepDays_;
    // Instances still to give; absent without COUNT.
    std::optional<int> remaining_;
};

} // namespace platform::eventkit
