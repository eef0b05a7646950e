#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventBatchChanges.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// Which occurrence keys one answer may have given another stable key than the
// answer before (some perhaps not), so that a reader of both looks up only
// those; none when the answer was made whole. Answers are numbered from 1:
// a reader tells by the number whether it missed one.
struct StableKeyChanges {
    std::uint64_t answer = 0;
    std::optional<std::vector<std::string>> changedKeys;
};

// The stable keys of the last batch, kept so that the next batch hashes only
// the names of the events it added or dropped, told by the batch's step (an
// unchanged event is the same shared object). A batch it cannot patch for certain
// (a name two events share, two events of one occurrence key, another time
// zone) is made whole again.
class StableKeyBook {
public:
    // What EventMirrorKeyPolicy::stableKeys answers for the batch, of the
    // step. The map is shared: a later batch changes it in place only when
    // no caller holds it still.
    std::shared_ptr<const OccurrenceKeyMap> stableKeys(const CalendarSourceEvents& events,
                                                       const EventBatchChanges::Step& step,
                                                       const platform::Calendar& calendar);
    // What the last answer changed against the one before it.
    const StableKeyChanges& changes() const { return changes_; }

private:
    // What an occurrence's stable key is made of, as last seen.
    struct Entry {
        std::optional<std::string> externalIdentifier;
        std::string calendarTitle;
        platform::Date occurrenceStartDate;
        bool isRecurring = false;
        bool isDetached = false;
        bool isAllDay = false;
        std::optional<std::string> name;
        // The event it was made from or last found made from, held so that its address names no other.
        CalendarSourceEvents::Shared event;

        static Entry of(const CalendarSourceEvents::Shared& event, const platform::Calendar& calendar);
        bool madeFrom(const CalendarSourceEvent& event) const;
    };

    std::shared_ptr<const OccurrenceKeyMap> rebuild(const CalendarSourceEvents& events,
                                                    const platform::Calendar& calendar);
    // Counts the name in or out; false when another event has it, so that its key depends on others.
    bool countName(const std::optional<std::string>& name, int change);

    using Entries = std::unordered_map<std::string, Entry>;
    using Filed = Entries::value_type;
    // Files the entry under the event's address instead of its last event's.
    void heldBy(Filed& entry, const CalendarSourceEvents::Shared& event);
    void clear();

    std::uint64_t batch_ = 0;
    std::shared_ptr<OccurrenceKeyMap> keys_;
    Entries entries_;
    // Each entry by the address of its event; the nodes of entries_ stay put.
    std::unordered_map<const CalendarSourceEvent*, Filed*> byEvent_;
    std::unordered_map<std::string, std::size_t> nameCounts_;
    std::string timeZoneIdentifier_;
    StableKeyChanges changes_;
};

} // namespace tandri
