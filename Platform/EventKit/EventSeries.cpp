/*
 * Turns the events of one iCalendar document into a series and lists its occurrences in a span of
 * time. Reading picks the first event without RECURRENCE-ID as the master, then gathers its rules,
 * extra dates and exclusions, and after them the changed occurrences that share its UID. Listing
 * steps the rules together from the series' start, merges in the extra dates, removes duplicates
 * and exclusions, and puts changed occurrences in the place of the instances they replace. Rules
 * are stepped in wall-clock time and each result is turned into an instant on the master's clock,
 * while dates are matched by whole second. The occurrences handed out point into the series, so it
 * must stay in place while they are used.
 */
#include "Platform/EventKit/EventSeries.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

namespace platform::eventkit {

namespace {
// Rounds to the nearest second, so two dates that differ by a tiny floating-point error, such as
// 99.9999999 and 100, share the key 100.
std::int64_t secondsKey(Date date) {
    return std::llround(date.secondsSinceReferenceDate);
}

// Writes the date as decimal digits: 9 March 2024 gives 20240309. The time of day is left out, so
// all hours of a day share one key.
std::int64_t dayKey(const icaltimetype& time) {
    return time.year * 10000LL + time.month * 100LL + time.day;
}

// Keeps the wall-clock fields and drops the zone, since a WallClock does the conversion to an
// instant. A value stripped this way no longer tells that it was UTC, so that has to be asked of
// the original.
icaltimetype withoutZone(icaltimetype time) {
    time.zone = nullptr;
    return time;
}

// By start, equal starts kept in order; most expansions come out in order already.
template <class Timed> void sortByStart(std::vector<Timed>& items) {
    const auto earlier = [](const Timed& a, const Timed& b) { return a.start < b.start; };
    if (!std::is_sorted(items.begin(), items.end(), earlier))
        std::stable_sort(items.begin(), items.end(), earlier);
}

// The time of day stays, and days past the end of a month carry over: 30 January plus 3 days gives
// 2 February.
icaltimetype addingDays(icaltimetype time, int days) {
    icaltime_adjust(&time, days, 0, 0, 0);
    return time;
}

// libical steps a rule on an ICU calendar in the zone of the start it is
// given. UTC steps wall-clock times exactly as the floating start does (neither
// has offsets or transitions), and ICU steps it far faster than the unknown
// zone that libical takes for a floating start.
icalrecur_iterator* newRuleIterator(const icalrecurrencetype& recurrence, icaltimetype startLocal) {
    startLocal.zone = icaltimezone_get_utc_timezone();
    return icalrecur_iterator_new(recurrence, startLocal);
}

// Both values are made plain dates, so each counts from midnight and the difference is a whole
// multiple of 86400 seconds. 1 May to 3 May gives 2; a to before from gives a negative number.
int daysBetween(icaltimetype from, icaltimetype to) {
    from = withoutZone(from);
    to = withoutZone(to);
    from.is_date = to.is_date = 1;
    return static_cast<int>((icaltime_as_timet(to) - icaltime_as_timet(from)) / 86400);
}

// A property that is not there gives no value, while one that is there without text gives the
// empty string, so the two stay distinct for the caller. A new kind needs its own case here, or it
// reads as empty.
std::optional<std::string> textOf(icalcomponent* component, icalproperty_kind kind) {
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return std::nullopt;
    const char* text = nullptr;
    switch (kind) {
    case ICAL_SUMMARY_PROPERTY:
        text = icalproperty_get_summary(property);
        break;
    case ICAL_LOCATION_PROPERTY:
        text = icalproperty_get_location(property);
        break;
    case ICAL_DESCRIPTION_PROPERTY:
        text = icalproperty_get_description(property);
        break;
    case ICAL_URL_PROPERTY:
        text = icalproperty_get_url(property);
        break;
    default:
        break;
    }
    return platform::text::validUtf8(text ? text : "");
}

// Weeks become days, and hours and less become seconds, because the two parts are added
// differently later. The sign goes to both: minus one day and two hours gives -1 day and -7200
// seconds.
EventLength lengthOf(const icaldurationtype& duration) {
    const int sign = duration.is_neg ? -1 : 1;
    return {sign * static_cast<int>(duration.weeks * 7 + duration.days),
            sign * (duration.hours * 3600LL + duration.minutes * 60LL + duration.seconds)};
}

// Gives nothing without a usable DTSTART. The length comes from DTEND if there is one, else from
// DURATION, else it is zero, which for an all-day event is then raised to one day.
std::optional<EventPart> readPart(icalcomponent* component, TimeZoneResolver& zones, icalcomponent* calendar,
                                  std::vector<std::string>& problems) {
    icalproperty* startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return std::nullopt;
    const icaltimetype startValue = icalproperty_get_dtstart(startProperty);
    if (icaltime_is_null_time(startValue))
        return std::nullopt;
    EventPart part(component, zones.clockOf(startProperty, startValue, calendar, problems));
    part.startLocal = withoutZone(startValue);
    part.isAllDay = startValue.is_date != 0;
    part.start = part.clock.instant(part.startLocal);
    if (icalproperty* endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
        const icaltimetype endValue = icalproperty_get_dtend(endProperty);
        if (part.isAllDay) {
            // DTEND names the day after the last one, so a start on 1 May and an end on 3 May give
            // 2 days, the 1st and the 2nd.
            part.length.days = daysBetween(part.startLocal, endValue);
        } else {
            // DTEND may be written in another zone than DTSTART, so it is converted on its own
            // clock. What is kept is the exact span between the two instants, which every
            // generated instance then repeats.
            const Date end =
                zones.clockOf(endProperty, endValue, calendar, problems).instant(withoutZone(endValue));
            part.length.seconds = std::llround(end.timeIntervalSince(part.start));
        }
    } else if (icalproperty* durationProperty =
                   icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
        part.length = lengthOf(icalproperty_get_duration(durationProperty));
        // Hours have no meaning for an all-day event. A duration of 36 hours written without days
        // leaves 0 days here, and the step below makes that one day.
        if (part.isAllDay)
            part.length.seconds = 0;
    }
    if (part.isAllDay) {
        part.length.days = std::max(1, part.length.days);
    } else if (part.length.days < 0 || part.length.seconds < 0) {
        problems.push_back("an event ends before it starts, read as ending at its start");
        part.length = {};
    }
    // The end is derived from the length rather than taken from DTEND, in the same way as
    // instanceAt does it, so the first occurrence follows the same rule as the generated ones.
    part.end = part.length.endFrom(part.clock, part.startLocal, part.start);
    part.title = textOf(component, ICAL_SUMMARY_PROPERTY);
    part.location = textOf(component, ICAL_LOCATION_PROPERTY);
    part.notes = textOf(component, ICAL_DESCRIPTION_PROPERTY);
    part.url = textOf(component, ICAL_URL_PROPERTY);
    part.isCancelled = icalcomponent_get_status(component) == ICAL_STATUS_CANCELLED;
    return part;
}

// Which of two versions of one occurrence a scheduling client keeps: the
// higher SEQUENCE, then the later DTSTAMP.
std::pair<int, time_t> versionOf(icalcomponent* component) {
    // Without a DTSTAMP the second number is 0, so at equal SEQUENCE such a version loses to one
    // stamped after 1970.
    const icaltimetype stamp = icalcomponent_get_dtstamp(component);
    return {icalcomponent_get_sequence(component),
            icaltime_is_null_time(stamp)
                ? 0
                : icaltime_as_timet_with_zone(stamp, icaltimezone_get_utc_timezone())};
}

// Events without a UID all give the empty string and so count as belonging together when changed
// occurrences are matched.
std::string uidOf(icalcomponent* component) {
    const char* uid = icalcomponent_get_uid(component);
    return platform::text::validUtf8(uid ? uid : "");
}
} // namespace

// Days are added on the wall clock first, then the seconds on the time line. A day from 10:00
// across the start of summer time ends at 10:00, 23 hours later. Without days, start is used as it
// is, since converting local again could pick the other instant of an hour that the clock shows
// twice.
Date EventLength::endFrom(const WallClock& clock, const icaltimetype& local, Date start) const {
    const Date afterDays = days == 0 ? start : clock.instant(addingDays(local, days));
    return afterDays.addingSeconds(static_cast<double>(seconds));
}

bool isSameSecond(Date a, Date b) {
    return secondsKey(a) == secondsKey(b);
}

std::optional<EventSeries> EventSeries::read(const ICalendarDocument& document, TimeZoneResolver& zones,
                                             std::vector<std::string>& problems) {
    const auto events = document.events();
    if (events.empty())
        return std::nullopt;
    icalcomponent* calendar = document.calendar();
    // The first event without RECURRENCE-ID becomes the master. Further ones like it are not read,
    // as readOverrides skips events without that property.
    const auto masterComponent = std::find_if(events.begin(), events.end(), [](icalcomponent* event) {
        return !icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    });
    if (masterComponent == events.end()) {
        // The first event's UID decides which changed occurrences are taken; those with another
        // UID are passed over.
        const std::string uid = uidOf(events.front());
        auto overrides = readOverrides(events, uid, zones, calendar, problems);
        if (overrides.empty())
            return std::nullopt;
        // The part is copied here, before the list is moved into the series below, so the first
        // changed occurrence stays in the list as well as standing for the master.
        EventSeries series(overrides.front().part);
        series.uid_ = uid;
        series.masterless_ = true;
        series.overrides_ = std::move(overrides);
        series.noteCancellations(problems);
        return series;
    }
    // If the master has no usable start the whole document gives nothing, its changed occurrences
    // included.
    auto master = readPart(*masterComponent, zones, calendar, problems);
    if (!master)
        return std::nullopt;
    EventSeries series(std::move(*master));
    // The UID has to be set before readOverrides runs, which compares each event against it.
    series.uid_ = uidOf(*masterComponent);
    series.readRecurrence(zones, calendar, problems);
    series.overrides_ = readOverrides(events, series.uid_, zones, calendar, problems);
    series.noteCancellations(problems);
    return series;
}

void EventSeries::noteCancellations(std::vector<std::string>& problems) const {
    // One message covers a cancelled series with all its changed occurrences. Without a master,
    // master_ is a copy of the first changed occurrence, whose cancellation is reported by the
    // loop instead.
    if (master_.isCancelled && !masterless_) {
        problems.push_back("cancelled, not listed");
        return;
    }
    for (const SeriesOverride& changed : overrides_)
        if (changed.part.isCancelled)
            problems.push_back("the cancelled occurrence of " + iso8601Text(changed.recurrenceDate) +
                               " not listed");
}

// Needs master_ filled, since its clock, start and length shape what is read. An entry of rules_
// and the entry of ruleValues_ at the same index describe the same rule.
void EventSeries::readRecurrence(TimeZoneResolver& zones, icalcomponent* calendar,
                                 std::vector<std::string>& problems) {
    const EventPart& part = master_;
    // libical keeps the position of this walk inside the component, so the loop body must not
    // start another walk over the same component's properties.
    for (icalproperty* property = icalcomponent_get_first_property(part.component, ICAL_RRULE_PROPERTY);
         property; property = icalcomponent_get_next_property(part.component, ICAL_RRULE_PROPERTY)) {
        Rule rule;
        rule.property = property;
        rule.recurrence = icalproperty_get_rrule(property);
        // UNTIL is taken out before the rule is stepped, because stepping treats wall-clock times
        // as UTC. For a zone two hours ahead, an instance at 10:00 local is 08:00 UTC; against an
        // UNTIL of 08:00 UTC it would look two hours late and be lost. RuleCursor compares real
        // instants instead.
        const icaltimetype until = rule.recurrence.until;
        rule.recurrence.until = icaltime_null_time();
        rule.daySteps = DayStepRule::of(rule.recurrence, part.startLocal);
        if (!rule.daySteps && rule.recurrence.freq != ICAL_NO_RECURRENCE)
            rule.unstepped.reset(newRuleIterator(rule.recurrence, part.startLocal));
        // Neither way of stepping accepts the rule. It is skipped before anything is stored, so
        // the two rule lists keep matching indexes.
        if (!rule.daySteps && !rule.unstepped) {
            const char* value = icalproperty_get_value_as_string(property);
            problems.push_back("unusable recurrence rule \"" + platform::text::validUtf8(value ? value : "") +
                               "\" ignored");
            continue;
        }
        if (!icaltime_is_null_time(until)) {
            if (until.is_date) {
                // An UNTIL of 10 March becomes the start of 11 March as an exclusive bound: an
                // instance at 23:30 on the 10th stays, one at 00:00 on the 11th does not.
                rule.until = part.clock.instant(addingDays(withoutZone(until), 1));
                rule.untilIsExclusive = true;
            } else {
                // An UNTIL with a time is inclusive. If written in UTC it is read as such,
                // otherwise on the master's clock.
                rule.until = (icaltime_is_utc(until) ? zones.utc() : part.clock).instant(withoutZone(until));
            }
        }
        rules_.push_back(std::move(rule));
        // The rule is fetched again because the copy above has lost its UNTIL, which belongs in
        // the text. The text is a buffer handed over by libical, hence the free.
        icalrecurrencetype written = icalproperty_get_rrule(property);
        char* text = icalrecurrencetype_as_string_r(&written);
        ruleValues_.emplace_back(text ? text : "");
        std::free(text);
    }

    for (icalproperty* property = icalcomponent_get_first_property(part.component, ICAL_RDATE_PROPERTY);
         property; property = icalcomponent_get_next_property(part.component, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(property);
        if (!icaltime_is_null_time(value.period.start)) {
            // A period brings its own length, as an end or as a duration, and does not take the
            // master's.
            const WallClock clock = zones.clockOf(property, value.period.start, calendar, problems);
            const icaltimetype local = withoutZone(value.period.start);
            const Date start = clock.instant(local);
            const Date end = icaltime_is_null_time(value.period.end)
                                 ? lengthOf(value.period.duration).endFrom(clock, local, start)
                                 : clock.instant(withoutZone(value.period.end));
            // An end before the start is raised to the start. The local time is given on the
            // master's clock, whatever zone the period was written in, so that it can be compared
            // with the excluded days.
            recurrenceDates_.push_back({start, std::max(start, end), part.clock.dateTime(start)});
        } else if (!icaltime_is_null_time(value.time)) {
            if (part.isAllDay) {
                // For an all-day series the date alone counts, and the length is the master's.
                icaltimetype day = withoutZone(value.time);
                day.is_date = 1;
                recurrenceDates_.push_back(instanceAt(day));
            } else {
                // The value may be in another zone than the series, so it goes through its instant
                // and back to the master's clock, on which the days of the length are counted.
                const Date start =
                    zones.clockOf(property, value.time, calendar, problems).instant(withoutZone(value.time));
                const icaltimetype local = part.clock.dateTime(start);
                recurrenceDates_.push_back({start, part.length.endFrom(part.clock, local, start), local});
            }
        }
    }

    for (icalproperty* property = icalcomponent_get_first_property(part.component, ICAL_EXDATE_PROPERTY);
         property; property = icalcomponent_get_next_property(part.component, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype value = icalproperty_get_exdate(property);
        if (icaltime_is_null_time(value))
            continue;
        // A plain date on a timed series takes out the whole day: 10 March drops the instances at
        // 09:00 and at 15:00. It is kept as written, to be compared with local dates; other values
        // are kept as instants.
        if (value.is_date && !part.isAllDay)
            excludedDays_.insert(dayKey(value));
        else
            excludedStarts_.insert(
                secondsKey(zones.clockOf(property, value, calendar, problems).instant(withoutZone(value))));
    }
}

std::vector<SeriesOverride> EventSeries::readOverrides(const std::vector<icalcomponent*>& events,
                                                       const std::string& uid, TimeZoneResolver& zones,
                                                       icalcomponent* calendar,
                                                       std::vector<std::string>& problems) {
    std::vector<SeriesOverride> overrides;
    for (icalcomponent* component : events) {
        icalproperty* property = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        if (!property || uidOf(component) != uid)
            continue;
        const icaltimetype value = icalproperty_get_recurrenceid(property);
        auto changed = readPart(component, zones, calendar, problems);
        if (icaltime_is_null_time(value) || !changed) {
            problems.push_back("a changed occurrence without start ignored");
            continue;
        }
        const Date recurrenceDate =
            zones.clockOf(property, value, calendar, problems).instant(withoutZone(value));
        // Two events are versions of one occurrence when they replace the same second, even if
        // their RECURRENCE-IDs are written in different zones.
        const auto same = std::find_if(overrides.begin(), overrides.end(), [&](const SeriesOverride& other) {
            return isSameSecond(other.recurrenceDate, recurrenceDate);
        });
        if (same == overrides.end()) {
            overrides.push_back({recurrenceDate, std::move(*changed)});
            continue;
        }
        problems.push_back("an older version of the occurrence of " + iso8601Text(recurrenceDate) +
                           " ignored");
        // The comparison is strict, so of two equal versions the one read first stays. The
        // replacement keeps its place in the list.
        if (versionOf(component) > versionOf(same->part.component))
            same->part = std::move(*changed);
    }
    return overrides;
}

// The UNTIL of a rule has to be looked up in rule.until, as the one in recurrence was cleared
// during reading. A count of 0 means that the rule has none.
bool EventSeries::isEndless() const {
    return std::any_of(rules_.begin(), rules_.end(),
                       [](const Rule& rule) { return !rule.until && rule.recurrence.count == 0; });
}

EventSeries::Instance EventSeries::instanceAt(const icaltimetype& local) const {
    const Date start = master_.clock.instant(local);
    return {start, master_.length.endFrom(master_.clock, local, start), local};
}

// Steps through one rule's instances in order, up to its UNTIL.
class EventSeries::RuleCursor {
public:
    using Iterator = decltype(Rule::unstepped);

    // A rule of day steps opens no iterator; another takes the rule's unstepped
    // one, or opens its own.
    RuleCursor(const EventSeries& series, const Rule& rule)
        : series_(&series), rule_(&rule), daySteps_(rule.daySteps),
          iterator_(daySteps_ || rule.unstepped
                        ? std::move(rule.unstepped)
                        : Iterator(newRuleIterator(rule.recurrence, series.master_.startLocal),
                                   &icalrecur_iterator_free)),
          isDone_(!daySteps_ && !iterator_) {}

    // Once the rule has ended, further calls keep giving nothing and no longer touch the iterator.
    std::optional<Instance> next() {
        if (isDone_)
            return std::nullopt;
        const icaltimetype local =
            daySteps_ ? daySteps_->next() : withoutZone(icalrecur_iterator_next(iterator_.get()));
        // Either way of stepping signals its end with a null time, for example when COUNT is used
        // up.
        if (icaltime_is_null_time(local))
            return finish();
        const Instance instance = series_->instanceAt(local);
        // Instances come in ascending order, so the first one past the bound ends the rule and
        // nothing after it needs to be looked at.
        if (rule_->until &&
            (rule_->untilIsExclusive ? instance.start >= *rule_->until : instance.start > *rule_->until))
            return finish();
        return instance;
    }

private:
    std::nullopt_t finish() {
        isDone_ = true;
        iterator_.reset();
        return std::nullopt;
    }

    const EventSeries* series_;
    const Rule* rule_;
    // A copy, so the rule's own stepper stays at the start for the next cursor. The constructor
    // sets iterator_ by looking at this member and isDone_ by looking at both, so the order of
    // these declarations matters.
    std::optional<DayStepRule> daySteps_;
    Iterator iterator_;
    bool isDone_;
};

// Expands from the series' start up to and including to, whatever range the caller is after.
// Alongside, it notes the earliest start it meets beyond to.
EventSeries::Instances EventSeries::instances(Date to) const {
    Instances result;
    const auto noteLater = [&](Date start) {
        if (start > to && (!result.laterStart || start < *result.laterStart))
            result.laterStart = start;
    };
    // The master's start is an instance even if no rule gives it. If a rule gives it too, the
    // duplicate is removed further down.
    if (master_.start <= to)
        result.instances.push_back({master_.start, master_.end, master_.startLocal});
    noteLater(master_.start);
    // The rules are stepped together, earliest instance first, so that the
    // limit they share cuts all of them at one date.
    std::vector<RuleCursor> cursors;
    cursors.reserve(rules_.size());
    using Pending = std::pair<Instance, std::size_t>;
    // A priority queue puts its greatest element on top, so the comparison is reversed to bring up
    // the earliest start.
    const auto later = [](const Pending& a, const Pending& b) { return a.first.start > b.first.start; };
    std::priority_queue<Pending, std::vector<Pending>, decltype(later)> pending(later);
    // Each rule has at most one instance waiting, its next one. The top of the queue is therefore
    // the earliest among all the rules, and taking it makes its rule supply another.
    for (const Rule& rule : rules_) {
        cursors.emplace_back(*this, rule);
        if (auto first = cursors.back().next())
            pending.push({*first, cursors.size() - 1});
    }
    std::optional<Date> last;
    for (int produced = 0; !pending.empty() && pending.top().first.start <= to;) {
        const auto [instance, cursor] = pending.top();
        pending.pop();
        // Counts what the rules give, before duplicates and exclusions are removed. With the limit
        // at 100000, the next instance due by to stops the loop, and the start of the 100000th
        // becomes the date up to which the result is complete.
        if (++produced > instanceLimit) {
            result.completeUntil = last.value_or(master_.start);
            break;
        }
        result.instances.push_back(instance);
        last = instance.start;
        if (auto next = cursors[cursor].next())
            pending.push({*next, cursor});
    }
    // The loop leaves the first instance past to in the queue. After a stop at the limit the top
    // may still lie within to, and noteLater then ignores it.
    if (!pending.empty())
        noteLater(pending.top().first.start);
    for (const Instance& instance : recurrenceDates_) {
        if (instance.start <= to)
            result.instances.push_back(instance);
        noteLater(instance.start);
    }
    auto& instances = result.instances;
    // Sorting brings equal starts side by side, which std::unique needs. As their order is kept,
    // the first one added wins: the master's, then a rule's, then an extra date's, so a period at
    // the same start as a rule's instance loses its own length.
    sortByStart(instances);
    instances.erase(std::unique(instances.begin(), instances.end(),
                                [](const Instance& a, const Instance& b) {
                                    return secondsKey(a.start) == secondsKey(b.start);
                                }),
                    instances.end());
    // Extra dates do not count towards the limit and may lie beyond the point where the rules were
    // cut. They are dropped here, so that the result is complete up to a single date.
    std::erase_if(instances, [&](const Instance& instance) {
        return isExcluded(instance) || (result.completeUntil && instance.start > *result.completeUntil);
    });
    return result;
}

bool EventSeries::isExcluded(const Instance& instance) const {
    return excludedStarts_.contains(secondsKey(instance.start)) ||
           (!master_.isAllDay && excludedDays_.contains(dayKey(instance.local)));
}

const SeriesOverride* EventSeries::overrideFor(Date recurrenceDate) const {
    const auto key = secondsKey(recurrenceDate);
    for (const SeriesOverride& changed : overrides_)
        if (secondsKey(changed.recurrenceDate) == key)
            return &changed;
    return nullptr;
}

namespace {
// A span that ends exactly at from is out, one of no length at from is in, and a start exactly at
// to is in. With from at 10:00, 09:00 to 10:00 does not count but 10:00 to 10:00 does.
bool overlapsRange(Date start, Date end, Date from, Date to) {
    return start <= to && (end > from || (end == start && start >= from));
}
} // namespace

SeriesExpansion EventSeries::occurrences(Date from, Date to) const {
    SeriesExpansion expansion;
    const auto overlaps = [&](Date start, Date end) { return overlapsRange(start, end, from, to); };
    if (!isRecurring() && !masterless_) {
        if (!master_.isCancelled && overlaps(master_.start, master_.end))
            expansion.occurrences.push_back({master_.start, master_.start, master_.end, &master_, false});
        return expansion;
    }
    if (!masterless_) {
        // A cancelled series takes its changed occurrences with it.
        if (master_.isCancelled)
            return expansion;
        const Instances generated = instances(to);
        expansion.completeUntil = generated.completeUntil;
        expansion.laterStart = generated.laterStart;
        expansion.occurrences.reserve(generated.instances.size() + overrides_.size());
        // An instance with a changed occurrence gives way to it even when that one is cancelled or
        // moved out of the range, so nothing is listed at the old date.
        for (const Instance& instance : generated.instances)
            if (!overrideFor(instance.start) && overlaps(instance.start, instance.end))
                expansion.occurrences.push_back(
                    {instance.start, instance.start, instance.end, &master_, false});
    }
    // Changed occurrences are tested by their own times, not by the date they replace: one moved
    // from 5 to 20 March shows up in a read of 15 to 25 March.
    for (const SeriesOverride& changed : overrides_) {
        if (changed.part.isCancelled || excludedStarts_.contains(secondsKey(changed.recurrenceDate)))
            continue;
        if (expansion.completeUntil && changed.part.start > *expansion.completeUntil)
            continue;
        if (overlaps(changed.part.start, changed.part.end))
            expansion.occurrences.push_back(
                {changed.recurrenceDate, changed.part.start, changed.part.end, &changed.part, true});
    }
    // The changed occurrences were added behind the master's and may start before them.
    sortByStart(expansion.occurrences);
    return expansion;
}

bool EventSeries::occursAlike(const SeriesExpansion& kept, Date keptFrom, Date keptTo, Date from,
                              Date to) const {
    if (from < keptFrom || to < keptTo || kept.completeUntil)
        return false;
    // Starting no earlier, a read misses nothing of what the kept one left
    // out before it; what it must tell is only what it cuts off or adds.
    const auto overlapsAlike = [&](const EventPart& part) {
        // The part must be in both ranges or in neither. With days 1 to 10 kept and 3 to 12 asked,
        // an event within day 2 falls out and one on day 11 comes in, and both make the answer
        // false.
        return overlapsRange(part.start, part.end, keptFrom, keptTo) ==
               overlapsRange(part.start, part.end, from, to);
    };
    if (!isRecurring() && !masterless_)
        return master_.isCancelled || overlapsAlike(master_);
    if (!masterless_) {
        if (master_.isCancelled)
            return true;
        // An instance starts between the old end and the new one. It may be excluded or replaced,
        // but telling that takes an expansion, so the answer is false.
        if (kept.laterStart && *kept.laterStart <= to)
            return false;
        for (const SeriesOccurrence& occurrence : kept.occurrences)
            if (!occurrence.isDetached && !overlapsRange(occurrence.start, occurrence.end, from, to))
                return false;
    }
    // All changed occurrences are checked, not just the ones in kept, since laterStart says
    // nothing about where a moved one starts.
    return std::all_of(overrides_.begin(), overrides_.end(), [&](const SeriesOverride& changed) {
        return changed.part.isCancelled || excludedStarts_.contains(secondsKey(changed.recurrenceDate)) ||
               overlapsAlike(changed.part);
    });
}

std::optional<Date> EventSeries::laterChange(const SeriesExpansion& found, Date to) const {
    // A read cut off by the limit vouches for no later end, so to itself is given.
    if (found.completeUntil)
        return to;
    std::optional<Date> change;
    // Keeps the earliest date past to: with to at 10 and the dates 8, 14 and 12, the answer is 12.
    const auto note = [&](Date at) {
        if (at > to && (!change || at < *change))
            change = at;
    };
    if (!masterless_) {
        // A cancelled series takes its changed occurrences with it.
        if (master_.isCancelled)
            return std::nullopt;
        note(master_.start);
        if (found.laterStart)
            note(*found.laterStart);
    }
    // A changed occurrence counts from its start, and cuts what a read
    // covers once its occurrence date lies inside and its start beyond.
    for (const SeriesOverride& changed : overrides_) {
        note(changed.recurrenceDate);
        note(changed.part.start);
    }
    return change;
}

std::optional<SeriesOccurrence> EventSeries::occurrence(Date occurrenceDate) const {
    if (!isRecurring() && !masterless_)
        return SeriesOccurrence{master_.start, master_.start, master_.end, &master_, false};
    // The lookup goes by the date the series scheduled, not by the start an occurrence was moved
    // to, and the changed version comes before the generated one.
    if (const SeriesOverride* changed = overrideFor(occurrenceDate)) {
        if (changed->part.isCancelled)
            return std::nullopt;
        return SeriesOccurrence{changed->recurrenceDate, changed->part.start, changed->part.end,
                                &changed->part, true};
    }
    if (masterless_)
        return std::nullopt;
    const auto key = secondsKey(occurrenceDate);
    // Expands the series up to the date and looks for an instance at that second. Excluded
    // instances are already gone from the list, and dates past the instance limit are not found.
    for (const Instance& instance : instances(occurrenceDate).instances)
        if (secondsKey(instance.start) == key)
            return SeriesOccurrence{instance.start, instance.start, instance.end, &master_, false};
    return std::nullopt;
}

// The clocks of extra and excluded dates need no check: those dates were turned into instants
// while reading, and their clocks were not kept.
bool EventSeries::canOutliveDocument() const {
    return !master_.clock.pointsIntoDocument() &&
           std::none_of(
               overrides_.begin(), overrides_.end(),
               [](const SeriesOverride& changed) { return changed.part.clock.pointsIntoDocument(); }) &&
           std::none_of(rules_.begin(), rules_.end(),
                        [](const Rule& rule) { return rule.recurrence.rscale; });
}

// Occurrences can still be listed afterwards, as that works on the copied rules, times and clocks.
// The component pointers and ruleProperty give null from here on.
void EventSeries::forgetDocument() {
    master_.component = nullptr;
    for (SeriesOverride& changed : overrides_)
        changed.part.component = nullptr;
    for (Rule& rule : rules_)
        rule.property = nullptr;
}

// Looks at this rule alone, without exclusions, extra dates or changed occurrences; rule must be a
// valid index. For instances on the 1st, 8th and 15th, asking for the 15th gives 2 before and
// true; if the rule ends there, asking for the 16th gives 3 and false. Counting stops at
// instanceLimit, with reachesDate left false.
EventSeries::RuleReach EventSeries::ruleReach(std::size_t rule, Date date) const {
    RuleReach reach;
    RuleCursor cursor(*this, rules_[rule]);
    while (reach.instancesBefore < instanceLimit) {
        const auto instance = cursor.next();
        if (!instance)
            break;
        if (instance->start >= date) {
            reach.reachesDate = true;
            break;
        }
        ++reach.instancesBefore;
    }
    return reach;
}

} // namespace platform::eventkit
