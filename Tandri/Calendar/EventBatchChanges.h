#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tandri {

// Which events a batch holds that the last one did not, and which the last
// held that it no longer does, told by address, worked out once for every
// book that keeps state between batches. A read that tells where it differs
// from the last one costs a step a changed event; otherwise the two batches
// are walked side by side, which costs a pointer compare an event, as a read
// hands an unchanged occurrence on as the same object, mostly at the same
// place, and a look-up only where they part. The last batch is held for the
// walk, so an address names no other event while it is kept; but not after a
// read told it in full, so that the reader may change its own list in place:
// the next batch can then be told only by its own read.
class EventBatchChanges {
public:
    struct Changes {
        // In the order of their batch.
        std::vector<CalendarSourceEvents::Shared> added;
        std::vector<CalendarSourceEvents::Shared> dropped;
    };
    // Where a read differs from an earlier one, by position, ascending.
    struct Told {
        // The number the earlier read was given.
        std::uint64_t since = 0;
        // In the earlier read, of the events this one no longer has...
        std::vector<std::size_t> removed;
        // ...and in this one, of the events the earlier did not have.
        std::vector<std::size_t> added;
        // The earlier read's events at the removed places, in their order.
        std::vector<CalendarSourceEvents::Shared> dropped;

        bool operator==(const Told&) const = default;
    };
    // One batch as every book is handed it: numbered anew at each call,
    // unique in the process, with what changed since the batch numbered
    // `previous`; no changes when they cannot be told.
    struct Step {
        std::uint64_t batch = 0;
        std::uint64_t previous = 0;
        std::optional<Changes> changes;

        // The changes when the book's last batch is the one before this,
        // else null; the book's last batch becomes this one.
        const Changes* since(std::uint64_t& lastBatch) const;
    };

    // The step from the batch of the last call, which this one becomes; the
    // changes are absent at the first call, after forget(), when an event
    // stands twice where the two batches part, and when the last batch was
    // told by its read but this one is not. An event counts as often as it
    // stands. A read of the given number that tells its changes since the
    // read of the last call is taken at its word.
    Step step(const CalendarSourceEvents& events, std::uint64_t read = 0,
              const std::optional<Told>& told = std::nullopt);
    void forget() {
        last_.reset();
        lastSize_.reset();
    }

private:
    std::optional<Changes> walk(const CalendarSourceEvents& events) const;
    std::optional<Changes> taken(const CalendarSourceEvents& events, const Told& told) const;

    // The last batch's size while there is one; its events only while the
    // next step may have to walk.
    std::optional<std::size_t> lastSize_;
    std::optional<CalendarSourceEvents> last_;
    std::uint64_t lastBatch_ = 0;
    std::uint64_t lastRead_ = 0;
};

} // namespace tandri
