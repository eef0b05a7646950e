#pragma once

#include "Platform/EventKit/DayStepRule.h"
#include "Platform/EventKit/ICalendarDocument.h"
#include "Platform/EventKit/TimeZoneResolver.h"
#include "Platform/EventKit/WallClock.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <libical/ical.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::eventkit {

// Occurrence dates are whole seconds; two that name the same second are one.
bool isSameSecond(Date a, Date b);

// How long each occurrence of an event lasts. DURATION counts its weeks and
// days on the event's wall clock, so a day across a change of summer time
// still ends at the hour it started; its hours and less, and the span from
// DTSTART to DTEND, are exact.
struct EventLength {
    int days = 0;
    std::int64_t seconds = 0;

    // The end of an occurrence that starts at start, local on the clock.
    Date endFrom(const WallClock& clock, const icaltimetype& local, Date start) const;
};

// What one VEVENT says: the series' master, or one changed occurrence.
struct EventPart {
    EventPart(icalcomponent* component, WallClock clock) : component(component), clock(std::move(clock)) {}

    icalcomponent* component;
    std::optional<std::string> title;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    // The clock of DTSTART and DTSTART as written, without zone.
    WallClock clock;
    icaltimetype startLocal = icaltime_null_time();
    bool isAllDay = false;
    Date start;
    Date end;
    // An all-day event lasts whole days, at least one.
    EventLength length;
    // STATUS:CANCELLED: the organizer called it off.
    bool isCancelled = false;
};

// A changed occurrence (RECURRENCE-ID) and the start it replaces.
struct SeriesOverride {
    Date recurrenceDate;
    EventPart part;
};

struct SeriesOccurrence {
    Date occurrenceDate;
    Date start;
    Date end;
    // The master, or the override that changed this occurrence.
    const EventPart* part = nullptr;
    bool isDetached = false;
};

struct SeriesExpansion {
    std::vector<SeriesOccurrence> occurrences;
    // Set when the series schedules more occurrences than one read expands:
    // every occurrence starting up to this date was read.
    std::optional<Date> completeUntil;
    // Of a series with a master, the first start its rules or dates give
    // after the read's end, excluded or not: a read that ends earlier than
    // that finds no other instance.
    std::optional<Date> laterStart;
};

// One calendar item read from its iCalendar document: a single event, or a
// series (RRULE, RDATE, EXDATE) with its changed occurrences. Points into the
// document, which must outlive it.
class EventSeries {
public:
    // The most instances the rules of one series expand together in one read.
    static constexpr int instanceLimit = 100000;

    // Absent when the document holds no event with a start. Changed
    // occurrences without their series (an invitation to one occurrence) read
    // as events of their own, the first standing for the master. What was read
    // with a default (an unknown zone, an unusable rule) or ignored is added
    // to problems.
    static std::optional<EventSeries> read(const ICalendarDocument& document, TimeZoneResolver& zones,
                                           std::vector<std::string>& problems);

    const std::string& uid() const { return uid_; }
    const EventPart& master() const { return master_; }
    const std::vector<SeriesOverride>& overrides() const { return overrides_; }
    bool isRecurring() const { return !rules_.empty() || !recurrenceDates_.empty(); }
    // False for changed occurrences without their series: each is listed
    // detached, at the occurrence it changes, as if the series were there.
    bool hasMaster() const { return !masterless_; }
    // Some rule has neither COUNT nor UNTIL.
    bool isEndless() const;
    // The RRULE values, as libical writes them.
    const std::vector<std::string>& ruleValues() const { return ruleValues_; }
    icalproperty* ruleProperty(std::size_t rule) const { return rules_[rule].property; }

    // The occurrences that start no later than to and end after from (an
    // instant one at from counts), by start.
    SeriesExpansion occurrences(Date from, Date to) const;
    // Whether occurrences(from, to) gives what occurrences(keptFrom, keptTo)
    // gave, kept: told without expanding again, for a read that starts no
    // earlier and ends no earlier; false where that cannot be told.
    bool occursAlike(const SeriesExpansion& kept, Date keptFrom, Date keptTo, Date from, Date to) const;
    // The earliest end after to from which a read with the same start may
    // give other occurrences than found, read up to to, or cut what it
    // covers elsewhere; absent when no later end does.
    std::optional<Date> laterChange(const SeriesExpansion& found, Date to) const;
    // The occurrence the series scheduled at that date; for a single event,
    // the event whatever the date.
    std::optional<SeriesOccurrence> occurrence(Date occurrenceDate) const;

    // How many instances a rule schedules before the date, and whether it
    // schedules one at or after it.
    struct RuleReach {
        int instancesBefore = 0;
        bool reachesDate = false;
    };
    RuleReach ruleReach(std::size_t rule, Date date) const;

    // Whether the series reads the same once its document is freed: none of
    // its clocks reads a zone the document defines and no rule names a
    // calendar scale, whose name libical keeps in the document.
    bool canOutliveDocument() const;
    // Lets go of the components and rules it points to in the document, for
    // a series read on after the document is freed (only edits, which read
    // a series of their own, change a document through them).
    void forgetDocument();

private:
    struct Rule {
        icalproperty* property = nullptr;
        icalrecurrencetype recurrence{};
        // UNTIL as an instant; an UNTIL date holds its whole day.
        std::optional<Date> until;
        bool untilIsExclusive = false;
        // Set for a rule that repeats its start every so many days, which
        // cursors step themselves: libical's iterator then never opens.
        std::optional<DayStepRule> daySteps;
        // Otherwise the iterator that checked the rule, not yet stepped: the first cursor
        // steps it rather than opening another, which opens an ICU calendar.
        mutable std::unique_ptr<icalrecur_iterator, void (*)(icalrecur_iterator*)> unstepped{
            nullptr, &icalrecur_iterator_free};
    };
    struct Instance {
        Date start;
        Date end;
        icaltimetype local;
    };
    struct Instances {
        std::vector<Instance> instances;
        std::optional<Date> completeUntil;
        std::optional<Date> laterStart;
    };

    class RuleCursor;

    explicit EventSeries(EventPart master) : master_(std::move(master)) {}

    void noteCancellations(std::vector<std::string>& problems) const;
    void readRecurrence(TimeZoneResolver& zones, icalcomponent* calendar, std::vector<std::string>& problems);
    // The changed occurrences of uid, the latest version of each.
    static std::vector<SeriesOverride> readOverrides(const std::vector<icalcomponent*>& events,
                                                     const std::string& uid, TimeZoneResolver& zones,
                                                     icalcomponent* calendar,
                                                     std::vector<std::string>& problems);

    Instance instanceAt(const icaltimetype& local) const;
    Instances instances(Date to) const;
    bool isExcluded(const Instance& instance) const;
    const SeriesOverride* overrideFor(Date recurrenceDate) const;

    std::string uid_;
    EventPart master_;
    std::vector<SeriesOverride> overrides_;
    // The document holds changed occurrences only; the master is the first.
    bool masterless_ = false;
    std::vector<Rule> rules_;
    std::vector<std::string> ruleValues_;
    std::vector<Instance> recurrenceDates_;
    std::set<std::int64_t> excludedStarts_;
    // EXDATE dates of a timed series exclude every instance on that day.
    std::set<std::int64_t> excludedDays_;
};

} // namespace platform::eventkit
