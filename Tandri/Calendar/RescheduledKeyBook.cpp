/*
 * Finds which stored keys can pass to rescheduled events while looking at as little of the batch
 * and the store as it can. Each run first brings the sets up to date, by patching them or by
 * making them anew from the full lists. What is left after that is the difference between stored
 * keys and carried keys. When a patched run leaves vanished keys, a small part of the events is
 * gathered together with the stored rows that concern it, and the key policy is asked about that
 * part alone. The patch relies on the marks and the owner noted at the end of the run before.
 */
#include "Tandri/Calendar/RescheduledKeyBook.h"

#include "Tandri/Calendar/EventMirrorKeyInheritance.h"
#include "Tandri/Calendar/SetMembership.h"

#include <algorithm>

namespace tandri {

using EventMirrorKeyPolicy::SeriesID;
using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;

namespace {

template <class Map, class Key>
void fileEvent(Map& map, Key&& key, const CalendarSourceEvents::Shared& event) {
    map[std::forward<Key>(key)].push_back(event);
}

// The event must be filed under this key as the very same object: it is matched by address, and
// neither lookup is checked for a miss.
template <class Map, class Key> void unfileEvent(Map& map, const Key& key, const CalendarSourceEvent* event) {
    const auto found = map.find(key);
    auto& filed = found->second;
    filed.erase(
        std::find_if(filed.begin(), filed.end(), [&](const auto& one) { return one.get() == event; }));
    // An empty list must not stay behind, because the presence of a key in the map is read as
    // "some event carries it".
    if (filed.empty())
        map.erase(found);
}

// The key an event of the occurrence carries, as it is made from an event with an identifier.
std::string keyText(const EventMirrorKeyPolicy::OccurrenceID& occurrence) {
    // Calendar "A", event "B" and epoch 100 give "A:B:100". A colon inside an identifier can give
    // two occurrences the same text, so a match by text alone doesn't prove the occurrence.
    return occurrence.series.calendarIdentifier + ":" + occurrence.series.eventIdentifier + ":" +
           std::to_string(occurrence.epoch);
}

// The keys a live stored shadow or a live mirror of the lists holds.
void insertLiveKeys(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                    const std::vector<std::shared_ptr<const EventMirror>>& mirrors,
                    std::unordered_set<std::string>& keys) {
    // One live row is enough. A tombstone adds nothing, but it doesn't take away a key that a live
    // mirror holds either.
    for (const auto& shadow : shadows)
        if (!shadow->isTombstone)
            keys.insert(shadow->id);
    for (const auto& mirror : mirrors)
        if (!mirror->deletedAt)
            keys.insert(mirror->mirrorKey);
}

} // namespace

// Settles both difference sets for one key: stored but not carried is vanished, carried but not
// stored is unstored, and both or neither puts it in neither set. It reads storedKeys_ and
// eventsByKey_, so it has to run after the change to either.
void RescheduledKeyBook::classify(const std::string& key) {
    const bool stored = storedKeys_.contains(key);
    const bool carried = eventsByKey_.contains(key);
    setMember(vanished_, key, stored && !carried);
    setMember(unstored_, key, carried && !stored);
}

// Files or unfiles one event by key and, if it has an identifier, by series. Both directions work
// out the key and the series from the event itself, so an event is found again where it was put.
void RescheduledKeyBook::countEvent(const CalendarSourceEvents::Shared& event, bool in) {
    std::string made;
    const std::string& key = EventMirrorKeyPolicy::occurrenceKey(*event, made);
    const bool named = !event->eventIdentifier.empty();
    if (in) {
        fileEvent(eventsByKey_, key, event);
        if (named)
            fileEvent(eventsBySeries_, EventMirrorKeyPolicy::seriesID(*event), event);
    } else {
        unfileEvent(eventsByKey_, key, event.get());
        if (named)
            unfileEvent(eventsBySeries_, EventMirrorKeyPolicy::seriesID(*event), event.get());
    }
    // Another event may still carry the key, so the count doesn't decide this; classify looks at
    // what remains filed.
    classify(key);
}

void RescheduledKeyBook::rebuild(const CalendarSourceEvents& events, const Stored& stored) {
    eventsByKey_.clear();
    eventsBySeries_.clear();
    storedKeys_.clear();
    vanished_.clear();
    unstored_.clear();
    std::string made;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CalendarSourceEvents::Shared& event = events.shared(i);
        fileEvent(eventsByKey_, EventMirrorKeyPolicy::occurrenceKey(*event, made), event);
        if (!event->eventIdentifier.empty())
            fileEvent(eventsBySeries_, EventMirrorKeyPolicy::seriesID(*event), event);
    }
    insertLiveKeys(stored.shadows, stored.ownMirrors, storedKeys_);
    // The differences are taken only once both sides are complete, with one pass over each side.
    for (const std::string& key : storedKeys_)
        if (!eventsByKey_.contains(key))
            vanished_.insert(key);
    for (const auto& [key, carriers] : eventsByKey_)
        if (!storedKeys_.contains(key))
            unstored_.insert(key);
}

RescheduledKeyBook::StoredRows
RescheduledKeyBook::rowsOf(const KeySet& keys, const std::string& ownerMemberID, ModelContext& context) {
    StoredRows rows;
    // One query per key and kind. Tombstones come along as well, so callers that want live keys
    // have to filter them.
    for (const std::string& key : keys) {
        const auto shadows =
            context.fetchToRead(FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, key));
        rows.shadows.insert(rows.shadows.end(), shadows.begin(), shadows.end());
    }
    for (const std::string& key : keys) {
        const auto mirrors = context.fetchToRead(FetchDescriptor<EventMirror>()
                                                     .whereEqual(&EventMirror::mirrorKey, key)
                                                     .whereEqual(&EventMirror::ownerMemberID, ownerMemberID));
        rows.mirrors.insert(rows.mirrors.end(), mirrors.begin(), mirrors.end());
    }
    return rows;
}

// Reads the keys' present rows instead of judging by the written row alone, since a shadow and a
// mirror can hold the same key. If the shadow of K becomes a tombstone while its mirror is live, K
// stays stored; if no live row is left, K is taken out.
void RescheduledKeyBook::restore(const KeySet& keys, const std::string& ownerMemberID,
                                 ModelContext& context) {
    const StoredRows rows = rowsOf(keys, ownerMemberID, context);
    KeySet held;
    insertLiveKeys(rows.shadows, rows.mirrors, held);
    for (const std::string& key : keys) {
        setMember(storedKeys_, key, held.contains(key));
        classify(key);
    }
}

bool RescheduledKeyBook::update(const CalendarSourceEvents& events, const EventBatchChanges::Step& step,
                                const Stored& stored, ModelContext& context) {
    const bool saved = !stored.unsaved;
    const EventBatchChanges::Changes* changes = step.since(batch_);
    // Only whether a shadow is a tombstone matters here, not when it was uploaded.
    const auto shadowRows =
        saved && shadowMark_
            ? context.rowsWrittenSince<LocalEventShadow>(*shadowMark_, &LocalEventShadow::lastUploadedAt)
            : std::nullopt;
    const auto mirrorRows =
        saved && mirrorMark_ ? context.rowsWrittenSince<EventMirror>(*mirrorMark_) : std::nullopt;
    // A single missing piece forces a rebuild: on a first run, for example, there are no marks, so
    // both row lists are absent.
    const bool patched = changes && shadowRows && mirrorRows && stored.ownerMemberID == ownerMemberID_;
    if (!patched) {
        rebuild(events, stored);
    } else {
        // Events are counted in before others are counted out, so a key whose event was merely
        // replaced by a new object is carried throughout.
        for (const auto& event : changes->added)
            countEvent(event, true);
        for (const auto& event : changes->dropped)
            countEvent(event, false);
        KeySet written;
        for (const LocalEventShadow& row : *shadowRows)
            written.insert(row.id);
        // A row no state of which is the owner's holds none of the owner's keys.
        for (const EventMirror& row : *mirrorRows)
            if (row.ownerMemberID == stored.ownerMemberID)
                written.insert(row.mirrorKey);
        if (!written.empty())
            restore(written, stored.ownerMemberID, context);
    }
    ownerMemberID_ = stored.ownerMemberID;
    // With unsaved changes the sets reflect rows that no mark can stand for. Dropping both marks
    // makes the next run rebuild.
    if (saved) {
        shadowMark_ = context.writeMark<LocalEventShadow>();
        mirrorMark_ = context.writeMark<EventMirror>();
    } else {
        shadowMark_.reset();
        mirrorMark_.reset();
    }
    return patched;
}

// Gathers the part in three steps: events without a stored key along with their whole series,
// events of the occurrences that vanished keys name, and last the stored rows for the keys of the
// events gathered. The rows must come last, as they depend on which events were taken.
std::optional<OccurrenceKeyMap> RescheduledKeyBook::fromPart(const KeySet& vanished, const KeySet& setAside,
                                                             const std::string& ownerMemberID,
                                                             ModelContext& context) const {
    CalendarSourceEvents part;
    // The steps below can reach an event more than once; its address lets it into the part only
    // the first time.
    std::unordered_set<const CalendarSourceEvent*> inPart;
    const auto take = [&](const Events& events) {
        for (const auto& event : events)
            if (inPart.insert(event.get()).second)
                part.push_back(event);
    };
    const auto carriersOf = [&](const std::string& key) -> const Events* {
        const auto found = eventsByKey_.find(key);
        return found == eventsByKey_.end() ? nullptr : &found->second;
    };
    // The events whose key no stored row of the lists holds, and every event of their series.
    std::unordered_set<SeriesID> series;
    const auto takeUnstored = [&](const std::string& key) {
        if (const Events* carriers = carriersOf(key)) {
            take(*carriers);
            for (const auto& event : *carriers)
                if (!event->eventIdentifier.empty())
                    series.insert(EventMirrorKeyPolicy::seriesID(*event));
        }
    };
    for (const std::string& key : unstored_)
        takeUnstored(key);
    // Rows of set-aside keys count as absent from the lists, so the events carrying such keys are
    // treated as unstored even where storedKeys_ has the key.
    for (const std::string& key : setAside)
        takeUnstored(key);
    // The lookup can't miss: an event with an identifier is filed by series whenever it is filed
    // by key.
    for (const SeriesID& one : series)
        take(eventsBySeries_.at(one));
    // The events of a vanished key's occurrence.
    StoredRows rows = rowsOf(vanished, ownerMemberID, context);
    // The text only finds candidates; comparing the occurrence itself decides. At this point rows
    // holds just the vanished keys' rows, so no other names are looked up.
    for (const auto& entry : EventMirrorKeyPolicy::nameBook(rows.shadows, rows.mirrors))
        if (const Events* carriers = carriersOf(keyText(entry.occurrence)))
            for (const auto& event : *carriers)
                if (EventMirrorKeyPolicy::occurrenceID(*event) == entry.occurrence)
                    take({event});
    // The stored rows of the part's keys, which tell that those are stored.
    KeySet storedOfPart;
    std::string made;
    for (const CalendarSourceEvent& event : part) {
        const std::string& key = EventMirrorKeyPolicy::occurrenceKey(event, made);
        if (storedKeys_.contains(key) && !setAside.contains(key))
            storedOfPart.insert(key);
    }
    // These keys are carried by events and vanished ones are not, so no row is fetched twice.
    if (!storedOfPart.empty()) {
        StoredRows more = rowsOf(storedOfPart, ownerMemberID, context);
        rows.shadows.insert(rows.shadows.end(), more.shadows.begin(), more.shadows.end());
        rows.mirrors.insert(rows.mirrors.end(), more.mirrors.begin(), more.mirrors.end());
    }
    return EventMirrorKeyPolicy::keysForRescheduledEventsOfPart(part, rows.shadows, rows.mirrors);
}

// An empty map is a full answer, meaning that no key is handed on. An absent one tells the caller
// to work it out from the whole lists.
std::optional<OccurrenceKeyMap>
RescheduledKeyBook::rescheduledKeys(const CalendarSourceEvents& events, const EventBatchChanges::Step& step,
                                    const Stored& stored, const KeySet& setAside, ModelContext& context) {
    // Runs even if there turns out to be nothing to answer, as the next run's patch builds on
    // these sets and marks.
    const bool patched = update(events, step, stored, context);
    KeySet vanished;
    // With A and B vanished and B set aside, only A can still be handed on.
    for (const std::string& key : vanished_)
        if (!setAside.contains(key))
            vanished.insert(key);
    if (vanished.empty())
        return OccurrenceKeyMap();
    // Made whole, the sets cost what the whole lists do, and every event may be in the part.
    if (!patched)
        return std::nullopt;
    return fromPart(vanished, setAside, stored.ownerMemberID, context);
}

} // namespace tandri
