/*
 * Works out which event objects were added and dropped between two successive batches. step
 * numbers the batch and takes the difference from the read's own telling when that fits, else
 * walks the two batches side by side; a book then calls since with the number of the batch it last
 * saw. Events are compared by address, not by content, so an event handed over as a new object
 * counts as one dropped and one added.
 */
#include "Tandri/Calendar/EventBatchChanges.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace tandri {

namespace {

// Counted up before use, so the first batch is 1 and 0 can mean that there was none.
std::atomic<std::uint64_t> lastBatchNumber{0};

using Pending = std::unordered_map<const CalendarSourceEvent*, std::size_t>;

// Takes the event at the position off the other batch's pending ones, or
// adds it to its own batch's; false when its own already has it.
bool pass(const CalendarSourceEvents& batch, std::size_t position, Pending& own, Pending& other) {
    const CalendarSourceEvent* event = batch.shared(position).get();
    if (const auto found = other.find(event); found != other.end()) {
        other.erase(found);
        return true;
    }
    return own.emplace(event, position).second;
}

std::vector<CalendarSourceEvents::Shared> inOrder(const Pending& pending, const CalendarSourceEvents& batch) {
    std::vector<std::size_t> positions;
    positions.reserve(pending.size());
    for (const auto& [event, position] : pending)
        positions.push_back(position);
    std::sort(positions.begin(), positions.end());
    std::vector<CalendarSourceEvents::Shared> events;
    events.reserve(positions.size());
    for (const std::size_t position : positions)
        events.push_back(batch.shared(position));
    return events;
}

} // namespace

const EventBatchChanges::Changes* EventBatchChanges::Step::since(std::uint64_t& lastBatch) const {
    // A book that missed a batch gets null and has to look at the whole batch; its number moves on
    // all the same, so it can follow from the next step.
    const bool follows = changes && previous != 0 && lastBatch == previous;
    lastBatch = batch;
    return follows ? &*changes : nullptr;
}

EventBatchChanges::Step EventBatchChanges::step(const CalendarSourceEvents& events, std::uint64_t read,
                                                const std::optional<Told>& told) {
    Step step{++lastBatchNumber, 0, std::nullopt};
    bool tookTelling = false;
    if (lastSize_) {
        step.previous = lastBatch_;
        // Read number 0 stands for an unnumbered read, whose telling is not taken.
        const bool toldSinceLast = told && read != 0 && lastRead_ != 0 && told->since == lastRead_;
        step.changes = toldSinceLast ? taken(events, *told) : std::nullopt;
        tookTelling = step.changes.has_value();
        if (!step.changes && last_)
            step.changes = walk(events);
    }
    if (tookTelling)
        last_.reset();
    else
        last_ = events;
    lastSize_ = events.size();
    lastBatch_ = step.batch;
    lastRead_ = read;
    return step;
}

std::optional<EventBatchChanges::Changes> EventBatchChanges::taken(const CalendarSourceEvents& events,
                                                                   const Told& told) const {
    // A telling that does not fit the two batches is not taken.
    const std::size_t lastSize = *lastSize_;
    // A last batch of 5 with 2 removed and 1 added must give 4 events. Positions ascend, so
    // checking the last one covers the rest, and comparing lastSize first keeps the subtraction
    // from wrapping.
    if (told.dropped.size() != told.removed.size() || lastSize < told.removed.size() ||
        lastSize - told.removed.size() + told.added.size() != events.size() ||
        (!told.removed.empty() && told.removed.back() >= lastSize) ||
        (!told.added.empty() && told.added.back() >= events.size()))
        return std::nullopt;
    Changes changes;
    changes.added.reserve(told.added.size());
    for (const std::size_t position : told.added)
        changes.added.push_back(events.shared(position));
    changes.dropped = told.dropped;
    return changes;
}

std::optional<EventBatchChanges::Changes> EventBatchChanges::walk(const CalendarSourceEvents& events) const {
    const CalendarSourceEvents* last = &*last_;
    // Events of one batch not yet met in the other; where the batches part,
    // one side steps past what the other met before, or both step.
    Pending added, dropped;
    std::size_t now = 0, before = 0;
    // From A B C D to A C D E: A is equal, C and B are put aside, C is met again in the last batch
    // and taken off, D is equal, and E is left for the loop below. That gives E added and B
    // dropped.
    while (now < events.size() && before < last->size()) {
        const CalendarSourceEvent* current = events.shared(now).get();
        const CalendarSourceEvent* earlier = last->shared(before).get();
        if (current == earlier) {
            ++now;
            ++before;
        } else if (dropped.contains(current)) {
            dropped.erase(current);
            ++now;
        } else if (added.contains(earlier)) {
            added.erase(earlier);
            ++before;
        } else {
            // An address put aside twice on one side does not fit in its map, so the difference is
            // given up.
            if (!added.emplace(current, now++).second || !dropped.emplace(earlier, before++).second)
                return std::nullopt;
        }
    }
    for (; now < events.size(); ++now)
        if (!pass(events, now, added, dropped))
            return std::nullopt;
    for (; before < last->size(); ++before)
        if (!pass(*last, before, dropped, added))
            return std::nullopt;
    // The maps have no order, so the positions restore that of each batch.
    return Changes{inOrder(added, events), inOrder(dropped, *last)};
}

} // namespace tandri
