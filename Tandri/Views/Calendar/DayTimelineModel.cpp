/*
 * Works out how the spans of one day's timeline relate: which of them overlap, which column a
 * joint event takes among its neighbours, and where the hour marks and the now line fall. The
 * overlap results come back keyed by event id, so entries with the same id merge into one. Overlap
 * tests against a whole list go through an index sorted once per list. Column placement queues its
 * counting questions for the sorted events, answers them together and only then derives the
 * columns, because an answer covers just the questions queued before it.
 */
#include "Tandri/Views/Calendar/DayTimelineModel.h"

#include "Tandri/Views/Calendar/CalendarDayBounds.h"

#include <algorithm>
#include <numeric>

namespace tandri {
namespace {

// Answers "does any of these spans overlap the interval" in log n: among the
// spans that start before the interval ends (a prefix by start), the latest end
// must lie after the interval's start.
class SpanOverlapIndex {
public:
    explicit SpanOverlapIndex(const std::vector<DayTimelineTimedSpan>& spans) {
        std::vector<platform::DateInterval> intervals;
        intervals.reserve(spans.size());
        // A NaN date overlaps nothing and would break the sort.
        for (const auto& span : spans)
            if (isFormedDate(span.startDate) && isFormedDate(span.endDate))
                intervals.push_back({span.startDate, span.endDate});
        // Equal starts may land in either order: a query cuts the prefix by start, so they fall
        // inside or outside it together.
        std::sort(intervals.begin(), intervals.end(),
                  [](const auto& a, const auto& b) { return a.start < b.start; });
        // Spans 9:00 to 10:00, 9:30 to 12:00 and 11:00 to 11:30 give the latest ends 10:00, 12:00,
        // 12:00. A query for 11:45 to 13:00 takes all three starts and finds 12:00, which is after
        // 11:45, although the last span has ended by then.
        for (const auto& interval : intervals) {
            starts_.push_back(interval.start);
            latestEnds_.push_back(latestEnds_.empty() ? interval.end
                                                      : std::max(latestEnds_.back(), interval.end));
        }
    }

    bool overlapsAny(const platform::DateInterval& interval) const {
        // A span starting exactly at the interval's end stays out of the prefix, and the strict
        // comparison below drops one ending at its start, so touching is no overlap, as in
        // timedSpansOverlap. The test for an empty prefix must come first, as prefix - 1 would
        // otherwise index outside the vector.
        const auto prefix = std::lower_bound(starts_.begin(), starts_.end(), interval.end) - starts_.begin();
        return prefix > 0 && latestEnds_[prefix - 1] > interval.start;
    }

private:
    // Matched index by index with latestEnds_, whose values never fall from one entry to the next.
    std::vector<platform::Date> starts_;
    std::vector<platform::Date> latestEnds_;
};

// Counts, for queries "how many of the first p events (in sort order) end at or
// before t", answered offline with a Fenwick tree over the ranks of the ends.
class PrefixEndCounter {
public:
    // The ends keep the caller's event order, which is what a query's prefix counts into; the
    // sorted copy serves only to rank them. A NaN among them would break the sort.
    explicit PrefixEndCounter(std::vector<platform::Date> endsInOrder) : ends_(std::move(endsInOrder)) {
        sortedEnds_ = ends_;
        std::sort(sortedEnds_.begin(), sortedEnds_.end());
    }

    // Returns the index of this query's answer in the result of answer(). The prefix must not
    // exceed the number of ends, since answer() reads ends_ up to it.
    int addQuery(std::size_t prefix, platform::Date threshold) {
        queries_.push_back({prefix, threshold});
        return static_cast<int>(queries_.size() - 1);
    }

    std::vector<int> answer() const {
        std::vector<int> order(queries_.size());
        std::iota(order.begin(), order.end(), 0);
        // With rising prefixes each end enters the tree at most once and stays there for the later
        // queries.
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return queries_[a].prefix < queries_[b].prefix; });
        std::vector<int> tree(sortedEnds_.size() + 1, 0);
        std::vector<int> answers(queries_.size(), 0);
        std::size_t inserted = 0;
        for (const int query : order) {
            for (; inserted < queries_[query].prefix; ++inserted) {
                // Equal ends share the lowest rank among them, while upper_bound below counts past
                // the last of them, so none is missed. Ends 10, 12, 11 go to slots 1, 3, 2; for
                // prefix 2 and threshold 11 the count is 2, and slots 1 to 2 hold one end, the 10.
                const auto rank = std::lower_bound(sortedEnds_.begin(), sortedEnds_.end(), ends_[inserted]) -
                                  sortedEnds_.begin();
                // Slots count from 1, because i & (~i + 1) is the lowest set bit and 0 has none to
                // step by. Adding it climbs to the slots that cover i; subtracting it, below,
                // walks down the sum.
                for (auto i = static_cast<std::size_t>(rank) + 1; i < tree.size(); i += i & (~i + 1))
                    ++tree[i];
            }
            auto count = static_cast<std::size_t>(
                std::upper_bound(sortedEnds_.begin(), sortedEnds_.end(), queries_[query].threshold) -
                sortedEnds_.begin());
            int total = 0;
            for (; count > 0; count -= count & (~count + 1))
                total += tree[count];
            answers[query] = total;
        }
        return answers;
    }

private:
    struct Query {
        std::size_t prefix;
        platform::Date threshold;
    };
    std::vector<platform::Date> ends_;
    std::vector<platform::Date> sortedEnds_;
    std::vector<Query> queries_;
};

} // namespace

DayTimelineTimedSpan DayTimelineTimedSpan::forEvent(std::string id, platform::Date startDate,
                                                    platform::Date endDate, bool isAllDay,
                                                    platform::Date dayStart) {
    // The event's own dates play no part when it lasts all day, so even unformed ones give a
    // usable span here.
    if (isAllDay)
        return {std::move(id), dayStart, dayStart.addingSeconds(3600)};
    return {std::move(id), startDate, endDate};
}

// For 9:00 to 10:00 and 10:00 to 11:00 the second test asks whether 10:00 < 10:00 and fails.
bool timedSpansOverlap(const platform::DateInterval& a, const platform::DateInterval& b) {
    return a.start < b.end && b.start < a.end;
}

std::unordered_map<std::string, DayTimelineJointPlacement>
jointEventPlacements(const std::vector<JointScheduleEvent>& jointEvents) {
    std::unordered_map<std::string, DayTimelineJointPlacement> placements;
    std::vector<const JointScheduleEvent*> sorted;
    sorted.reserve(jointEvents.size());
    // An event with a NaN date overlaps nothing, so it stands alone.
    for (const auto& event : jointEvents) {
        if (isFormedDate(event.startDate) && isFormedDate(event.endDate))
            sorted.push_back(&event);
        else
            placements[event.id] = DayTimelineJointPlacement{};
    }
    // Columns follow from the places in this order, so ties on the start are broken by id to make
    // them independent of the input order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return a->startDate != b->startDate ? a->startDate < b->startDate : a->id < b->id;
    });
    std::vector<platform::Date> starts;
    std::vector<platform::Date> ends;
    std::unordered_map<std::string, std::vector<std::size_t>> positionsByID;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        starts.push_back(sorted[i]->startDate);
        ends.push_back(sorted[i]->endDate);
        positionsByID[sorted[i]->id].push_back(i);
    }

    // The cluster of E is the events starting before E ends (a prefix of the
    // order) less those of the prefix ending at or before E starts. E's column
    // is the place of the first cluster entry with its id: the events before
    // that entry, all of which start before E ends, less those ending by E's start.
    PrefixEndCounter counter(ends);
    // Holds query indices until the counter has answered. endedBeforeOwnEntry stays -1 while
    // firstOwnEntry is empty and must not be used as an index then.
    struct Pending {
        std::size_t prefix;
        int endedBeforeCluster;
        std::optional<std::size_t> firstOwnEntry;
        int endedBeforeOwnEntry = -1;
    };
    std::vector<Pending> pending;
    for (const auto* event : sorted) {
        const platform::DateInterval interval{event->startDate, event->endDate};
        const auto prefix = static_cast<std::size_t>(
            std::lower_bound(starts.begin(), starts.end(), interval.end) - starts.begin());
        Pending entry{prefix, counter.addQuery(prefix, interval.start), std::nullopt};
        // An empty or inverted event does not overlap itself, so the search may find nothing and
        // leave the event in column 0. When several events share an id, the earliest one that
        // overlaps decides.
        for (const std::size_t position : positionsByID[event->id]) {
            if (timedSpansOverlap({starts[position], ends[position]}, interval)) {
                entry.firstOwnEntry = position;
                entry.endedBeforeOwnEntry = counter.addQuery(position, interval.start);
                break;
            }
        }
        pending.push_back(entry);
    }
    const std::vector<int> answers = counter.answer();

    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Pending& entry = pending[i];
        // Take A 9:00 to 11:00, B 10:00 to 12:00 and C 11:30 to 13:00. For C all three start
        // before 13:00 and A has ended by 11:30, so the size is 3 - 1 = 2 and the column 2 - 1 =
        // 1. For B nothing has ended by 10:00, which gives column 1 of 3.
        const int clusterSize = static_cast<int>(entry.prefix) - answers[entry.endedBeforeCluster];
        const int column = entry.firstOwnEntry
                               ? static_cast<int>(*entry.firstOwnEntry) - answers[entry.endedBeforeOwnEntry]
                               : 0;
        // The count is held at 1 for an empty event that nothing overlaps, whose cluster is 0.
        // Among events with the same id the last in sort order wins, also over a placement written
        // above for a NaN date.
        placements[sorted[i]->id] = DayTimelineJointPlacement{column, std::max(1, clusterSize)};
    }
    return placements;
}

std::unordered_map<std::string, DayTimelineJointSpan>
jointSpanLaneYields(const std::vector<DayTimelineTimedSpan>& jointSpans,
                    const std::vector<DayTimelineTimedSpan>& mySpans,
                    const std::vector<DayTimelineTimedSpan>& partnerSpans) {
    // Indexing each lane once leaves two binary searches per joint span instead of a walk through
    // both lanes.
    const SpanOverlapIndex mine(mySpans);
    const SpanOverlapIndex partner(partnerSpans);
    std::unordered_map<std::string, DayTimelineJointSpan> yields;
    for (const auto& span : jointSpans) {
        const platform::DateInterval interval{span.startDate, span.endDate};
        yields[span.id] = DayTimelineJointSpan{mine.overlapsAny(interval), partner.overlapsAny(interval)};
    }
    return yields;
}

std::unordered_set<std::string> spanIDsOverlappingAny(const std::vector<DayTimelineTimedSpan>& laneSpans,
                                                      const std::vector<DayTimelineTimedSpan>& jointSpans) {
    // The roles are turned round from jointSpanLaneYields: the joint spans are indexed and the
    // lane spans ask.
    const SpanOverlapIndex joint(jointSpans);
    std::unordered_set<std::string> ids;
    for (const auto& span : laneSpans)
        if (joint.overlapsAny({span.startDate, span.endDate}))
            ids.insert(span.id);
    return ids;
}

std::vector<DayTimelineHourMark> dayTimelineHourMarks(double hourHeight) {
    std::vector<DayTimelineHourMark> marks;
    for (int hour = 0; hour < 24; ++hour)
        marks.push_back({hour, hour * hourHeight});
    return marks;
}

std::optional<DayTimelineNowIndicator> dayTimelineNowIndicator(platform::Date now, platform::Date dayStart,
                                                               double hourHeight,
                                                               const platform::Calendar& calendar) {
    // The end comes from the calendar because a day with a clock change does not last 24 hours.
    const platform::Date dayEnd = dayEndAfter(dayStart, calendar);
    if (now < dayStart || now >= dayEnd)
        return std::nullopt;
    const double minutes = now.timeIntervalSince(dayStart) / 60;
    // On a 25-hour day the last hour would fall below the body: at 60 points an hour, 1470 minutes
    // would give 1470 and is held at 1440.
    const double y = std::clamp(minutes * (hourHeight / 60), 0.0, 24 * hourHeight);
    return DayTimelineNowIndicator{y, now};
}

} // namespace tandri
