#include "Tandri/Calendar/StableKeyBook.h"

#include "Tandri/Calendar/EventMirrorStableKeys.h"

namespace tandri {

bool StableKeyBook::Entry::madeFrom(const CalendarSourceEvent& event) const {
    return externalIdentifier == event.externalIdentifier && calendarTitle == event.calendarTitle &&
           occurrenceStartDate == event.occurrenceStartDate && isRecurring == event.isRecurring &&
           isDetached == event.isDetached && isAllDay == event.isAllDay;
}

StableKeyBook::Entry StableKeyBook::Entry::of(const CalendarSourceEvent& event,
                                              const platform::Calendar& calendar, std::uint64_t batch) {
    return {event.externalIdentifier,
            event.calendarTitle,
            event.occurrenceStartDate,
            event.isRecurring,
            event.isDetached,
            event.isAllDay,
            EventMirrorKeyPolicy::eventName(event, calendar),
            batch};
}

bool StableKeyBook::countName(const std::optional<std::string>& name, int change) {
    if (!name)
        return true;
    std::size_t& count = nameCounts_[*name];
    const std::size_t before = count;
    count += change;
    const std::size_t after = count;
    if (after == 0)
        nameCounts_.erase(*name);
    return before <= 1 && after <= 1;
}

std::shared_ptr<const OccurrenceKeyMap> StableKeyBook::rebuild(const CalendarSourceEvents& events,
                                                               const platform::Calendar& calendar) {
    keys_ = std::make_shared<OccurrenceKeyMap>(EventMirrorKeyPolicy::stableKeys(events, calendar));
    entries_.clear();
    nameCounts_.clear();
    timeZoneIdentifier_ = calendar.timeZone().identifier();
    ++batch_;
    std::string made;
    for (const CalendarSourceEvent& event : events) {
        Entry entry = Entry::of(event, calendar, batch_);
        if (entry.name)
            ++nameCounts_[*entry.name];
        if (!entries_.emplace(EventMirrorKeyPolicy::occurrenceKey(event, made), std::move(entry)).second) {
            // Two events of one key: the next batch starts afresh too.
            entries_.clear();
            nameCounts_.clear();
            timeZoneIdentifier_.clear();
            break;
        }
    }
    return keys_;
}

std::shared_ptr<const OccurrenceKeyMap> StableKeyBook::stableKeys(const CalendarSourceEvents& events,
                                                                  const platform::Calendar& calendar) {
    if (!keys_ || timeZoneIdentifier_.empty() || timeZoneIdentifier_ != calendar.timeZone().identifier())
        return rebuild(events, calendar);
    const std::uint64_t batch = ++batch_;
    // The events whose key is new or made of something else now, and whether the book has their key.
    std::vector<std::pair<std::size_t, bool>> changed;
    std::string made;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto found = entries_.find(EventMirrorKeyPolicy::occurrenceKey(events[i], made));
        if (found == entries_.end()) {
            changed.emplace_back(i, false);
            continue;
        }
        if (found->second.batch == batch)
            return rebuild(events, calendar);
        found->second.batch = batch;
        if (!found->second.madeFrom(events[i]))
            changed.emplace_back(i, true);
    }
    if (changed.empty() && entries_.size() == events.size())
        return keys_;

    if (keys_.use_count() > 1)
        keys_ = std::make_shared<OccurrenceKeyMap>(*keys_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (entry->second.batch == batch) {
            ++entry;
            continue;
        }
        if (!countName(entry->second.name, -1))
            return rebuild(events, calendar);
        keys_->erase(entry->first);
        entry = entries_.erase(entry);
    }
    for (const auto& [i, wasKept] : changed) {
        const CalendarSourceEvent& event = events[i];
        std::string key = EventMirrorKeyPolicy::occurrenceKey(event);
        Entry entry = Entry::of(event, calendar, batch);
        const auto [stored, added] = entries_.try_emplace(key);
        if (added != !wasKept)
            return rebuild(events, calendar); // a key two new events share
        if (wasKept && !countName(stored->second.name, -1))
            return rebuild(events, calendar);
        if (!countName(entry.name, 1))
            return rebuild(events, calendar);
        (*keys_)[std::move(key)] =
            entry.name ? EventMirrorKeyPolicy::stableKeyOfName(*entry.name) : std::string();
        stored->second = std::move(entry);
    }
    return keys_;
}

} // namespace tandri
