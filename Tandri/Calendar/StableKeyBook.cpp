/*
 * Answers the stable keys of a batch by patching the previous answer where it can. Dropped events
 * first vacate their entries, added events then take over an entry of the same key or are noted as
 * changed, and only after that is the map edited. Any doubt on the way leads to a rebuild from the
 * whole batch, which replaces whatever was half patched. The entries, the address index and the
 * name counts describe the same batch and have to change together.
 */
#include "Tandri/Calendar/StableKeyBook.h"

#include "Tandri/Calendar/EventMirrorStableKeys.h"

namespace tandri {

// The time zone isn't compared here, because a change of zone makes the whole book anew.
bool StableKeyBook::Entry::madeFrom(const CalendarSourceEvent& event) const {
    return externalIdentifier == event.externalIdentifier && calendarTitle == event.calendarTitle &&
           occurrenceStartDate == event.occurrenceStartDate && isRecurring == event.isRecurring &&
           isDetached == event.isDetached && isAllDay == event.isAllDay;
}

// The values are given in the order of Entry's fields. Swapping two of the flags would still
// compile.
StableKeyBook::Entry StableKeyBook::Entry::of(const CalendarSourceEvents::Shared& event,
                                              const platform::Calendar& calendar) {
    return {event->externalIdentifier,
            event->calendarTitle,
            event->occurrenceStartDate,
            event->isRecurring,
            event->isDetached,
            event->isAllDay,
            EventMirrorKeyPolicy::eventName(*event, calendar),
            event};
}

// The old address is unfiled while the entry still holds the old event; once the event is
// replaced, its address can no longer be read from the entry.
void StableKeyBook::heldBy(Filed& entry, const CalendarSourceEvents::Shared& event) {
    if (entry.second.event)
        byEvent_.erase(entry.second.event.get());
    entry.second.event = event;
    byEvent_[event.get()] = &entry;
}

void StableKeyBook::clear() {
    entries_.clear();
    byEvent_.clear();
    nameCounts_.clear();
}

// The count must be at most 1 both before and after. Going 0 to 1 or 1 to 0 passes; 1 to 2 fails,
// and so does 2 to 1, since the event that remains had a key that depended on the one leaving. An
// event without a name affects no other and passes.
bool StableKeyBook::countName(const std::optional<std::string>& name, int change) {
    if (!name)
        return true;
    std::size_t& count = nameCounts_[*name];
    const std::size_t before = count;
    count += change;
    // Copied out because erasing the name ends the reference.
    const std::size_t after = count;
    if (after == 0)
        nameCounts_.erase(*name);
    return before <= 1 && after <= 1;
}

// Puts a new map in place instead of editing the old one, so callers holding the earlier answer
// keep it unchanged. Names shared within the batch are merely counted here; they matter once a
// later batch changes one of them.
std::shared_ptr<const OccurrenceKeyMap> StableKeyBook::rebuild(const CalendarSourceEvents& events,
                                                               const platform::Calendar& calendar) {
    changes_.changedKeys.reset();
    keys_ = std::make_shared<OccurrenceKeyMap>(EventMirrorKeyPolicy::stableKeys(events, calendar));
    clear();
    timeZoneIdentifier_ = calendar.timeZone().identifier();
    std::string made;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CalendarSourceEvents::Shared& event = events.shared(i);
        Entry entry = Entry::of(event, calendar);
        if (entry.name)
            ++nameCounts_[*entry.name];
        const auto [filed, added] =
            entries_.emplace(EventMirrorKeyPolicy::occurrenceKey(*event, made), std::move(entry));
        if (!added) {
            // Two events of one key: the next batch starts afresh too.
            clear();
            // The empty zone is the mark that makes stableKeys rebuild next time. The map in keys_
            // is already complete and still answers this batch.
            timeZoneIdentifier_.clear();
            break;
        }
        byEvent_[event.get()] = &*filed;
    }
    return keys_;
}

std::shared_ptr<const OccurrenceKeyMap> StableKeyBook::stableKeys(const CalendarSourceEvents& events,
                                                                  const EventBatchChanges::Step& step,
                                                                  const platform::Calendar& calendar) {
    // Every call gets a number, even one that changes nothing. The list starts out empty, meaning
    // no changes, and rebuild resets it to absent.
    ++changes_.answer;
    changes_.changedKeys.emplace();
    const EventBatchChanges::Changes* changes = step.since(batch_);
    if (!changes || !keys_ || timeZoneIdentifier_.empty() ||
        timeZoneIdentifier_ != calendar.timeZone().identifier())
        return rebuild(events, calendar);
    // The entries of the dropped events, until an added event of the same key takes one over.
    std::unordered_map<const CalendarSourceEvent*, Filed*> vacated;
    // Dropped events go first, so that an added event with the same key finds its entry vacated
    // and not still in use.
    for (const auto& event : changes->dropped) {
        const auto found = byEvent_.find(event.get());
        if (found == byEvent_.end())
            return rebuild(events, calendar);
        vacated.emplace(event.get(), found->second);
    }
    // The added events whose key is new or made of something else now, and whether the book has their key.
    std::vector<std::pair<CalendarSourceEvents::Shared, bool>> changed;
    std::string made;
    for (const auto& event : changes->added) {
        const auto byKey = entries_.find(EventMirrorKeyPolicy::occurrenceKey(*event, made));
        if (byKey == entries_.end()) {
            changed.emplace_back(event, false);
            continue;
        }
        // A key an event still in the batch has, or one taken over already: two events of one key.
        const auto taken = vacated.find(byKey->second.event.get());
        if (taken == vacated.end())
            return rebuild(events, calendar);
        vacated.erase(taken);
        // A new object with the same content just takes over the entry: nothing is hashed and the
        // key isn't reported as changed.
        if (byKey->second.madeFrom(*event))
            heldBy(*byKey, event);
        else
            changed.emplace_back(event, true);
    }
    if (vacated.empty() && changed.empty())
        return keys_;

    // The book's own pointer counts as one, so more means a caller still holds the map. The copy
    // has to be made before the first edit.
    if (keys_.use_count() > 1)
        keys_ = std::make_shared<OccurrenceKeyMap>(*keys_);
    // Entries nobody took over are removed before new names are counted in. A name that moves to
    // another occurrence key then goes 1, 0, 1 and passes; the other way round it would reach 2
    // and force a rebuild.
    for (const auto& [event, entry] : vacated) {
        if (!countName(entry->second.name, -1))
            return rebuild(events, calendar);
        changes_.changedKeys->push_back(entry->first);
        keys_->erase(entry->first);
        byEvent_.erase(event);
        // Erased last, since entry points to this very node and its key is read until here.
        entries_.erase(entries_.find(entry->first));
    }
    for (const auto& [event, wasKept] : changed) {
        std::string key = EventMirrorKeyPolicy::occurrenceKey(*event);
        Entry entry = Entry::of(event, calendar);
        const auto [stored, added] = entries_.try_emplace(key);
        if (added != !wasKept)
            return rebuild(events, calendar); // a key two new events share
        // The old name goes out before the new one comes in, so an event that keeps its name
        // doesn't clash with itself.
        if (wasKept && !countName(stored->second.name, -1))
            return rebuild(events, calendar);
        if (!countName(entry.name, 1))
            return rebuild(events, calendar);
        // The key is copied into the list before the next statement moves it into the map. An
        // event without a name gets an empty stable key.
        changes_.changedKeys->push_back(key);
        (*keys_)[std::move(key)] =
            entry.name ? EventMirrorKeyPolicy::stableKeyOfName(*entry.name) : std::string();
        // An entry just created has no event yet; a kept one still has its former event filed by
        // address.
        if (stored->second.event)
            byEvent_.erase(stored->second.event.get());
        stored->second = std::move(entry);
        byEvent_[event.get()] = &*stored;
    }
    return keys_;
}

} // namespace tandri
