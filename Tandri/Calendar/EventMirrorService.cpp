/*
 * Turns calendar events into mirrors and shadows, and stored rows whose occurrence is gone into
 * tombstones and deleted mirrors. An event is tested for eligibility, gets its occurrence key, and
 * that key goes through the key map to become the row's identifier; mirrors and shadows use the
 * same mapping, so a tombstone finds its mirror by key. Both makers can share a
 * KeptOccurrenceMirrors, whose slots hold the rows of earlier runs and the events they stand for.
 * They report their inputs to it first, because a kept row may be handed on untested only while
 * those inputs hold.
 */
#include "Tandri/Calendar/EventMirrorService.h"

#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>

namespace tandri {
namespace {

// Absent windows set no limit, while a present but empty list admits no date.
bool isInsideWindows(platform::Date date, const std::optional<EventMirrorService::Windows>& windows) {
    if (!windows)
        return true;
    for (const platform::DateInterval& window : *windows)
        if (window.contains(date))
            return true;
    return false;
}

// The occurrence start decides, not the start date, so an occurrence is judged by the same date
// that goes into its key.
bool isEligible(const CalendarSourceEvent& event, const std::set<std::string>& selectedCalendarIDs,
                const std::optional<EventMirrorService::Windows>& windows) {
    return selectedCalendarIDs.contains(event.calendarIdentifier) &&
           isInsideWindows(event.occurrenceStartDate, windows);
}

// Both ends count as inside: for an interval from 100 to 200, the dates 100 and 200 both pass.
bool isInsideReadInterval(platform::Date date, const platform::DateInterval& interval) {
    return interval.start <= date && date <= interval.end;
}

} // namespace

// Fills only what the occurrence itself supplies; makeMirror adds keys, owner, visibility and the
// shared texts. A field added here also needs a comparison in isMirrorOf, or a kept mirror would
// pass with an outdated value.
EventMirror mirrorOfOccurrence(const CalendarSourceEvent& event) {
    return EventMirror{
        .sourceCalendarID = event.calendarIdentifier,
        .sourceCalendarTitle = event.calendarTitle,
        .occurrenceStartDate = event.occurrenceStartDate,
        .startDate = event.startDate,
        .endDate = event.endDate,
        .isAllDay = event.isAllDay,
        .timeZoneIdentifier = event.timeZoneIdentifier,
        .calendarColorHex = event.calendarColorHex,
    };
}

CalendarSourceEvents
EventMirrorService::eligibleSourceEvents(const CalendarSourceEvents& events,
                                         const std::set<std::string>& selectedCalendarIDs,
                                         const std::optional<Windows>& windows) const {
    CalendarSourceEvents eligible;
    // The shared event itself is handed on, not a copy made here, since the kept slots recognise
    // an unchanged event by its pointer.
    for (std::size_t i = 0; i < events.size(); ++i)
        if (isEligible(events[i], selectedCalendarIDs, windows))
            eligible.push_back(events.shared(i));
    return eligible;
}

const CalendarSourceEvents& EventMirrorService::eligibleSourceEvents(
    const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
    const std::optional<Windows>& windows, CalendarSourceEvents& copy) const {
    // When every event passes, the batch itself is returned and copy stays untouched. Callers
    // compare the addresses to learn whether anything was filtered out, and must keep copy alive
    // as long as they use the result.
    if (std::all_of(events.begin(), events.end(), [&](const CalendarSourceEvent& event) {
            return isEligible(event, selectedCalendarIDs, windows);
        }))
        return events;
    copy = eligibleSourceEvents(events, selectedCalendarIDs, windows);
    return copy;
}

namespace {

// Lives as long as the program, so a visitor can take it by reference wherever a text is not
// shared.
const std::optional<std::string> noText;

// What a visibility lets the partner see of an event's four texts, as views
// into the event (or the busy title): visit(title, location, notes, url).
template <class Visit>
auto visitSharedContent(const CalendarSourceEvent& event, EventVisibility visibility, Visit visit) {
    switch (visibility) {
    case EventVisibility::busyOnly:
        return visit(std::string_view("Busy"), noText, noText, noText);
    case EventVisibility::titleAndLocation:
        return visit(std::string_view(event.title), event.location, noText, noText);
    case EventVisibility::fullDetails:
        return visit(std::string_view(event.title), event.location, event.notes, event.url);
    case EventVisibility::hidden:
        break;
    }
    // Reached for hidden and for any value outside the enumerators, so an unknown visibility
    // shares no text.
    return visit(std::string_view(), noText, noText, noText);
}

} // namespace

SharedContent EventMirrorService::sharedContent(const CalendarSourceEvent& event,
                                                EventVisibility visibility) const {
    // The title arrives as a view and is copied into a string here, so the result does not depend
    // on the event's lifetime.
    return visitSharedContent(
        event, visibility,
        [](std::string_view title, const auto& location, const auto& notes, const auto& url) {
            return SharedContent{std::string(title), location, notes, url};
        });
}

namespace {

std::shared_ptr<EventMirror> makeMirror(const EventMirrorService& service, const CalendarSourceEvent& event,
                                        std::string key, std::string stableKey,
                                        const std::string& ownerMemberID, EventVisibility visibility,
                                        const std::string& visibilityRawValue) {
    SharedContent content = service.sharedContent(event, visibility);
    auto mirror = std::make_shared<EventMirror>(mirrorOfOccurrence(event));
    mirror->id = key;
    mirror->ownerMemberID = ownerMemberID;
    mirror->mirrorKey = key;
    mirror->title = std::move(content.title);
    mirror->location = std::move(content.location);
    mirror->notes = std::move(content.notes);
    mirror->urlString = std::move(content.urlString);
    mirror->visibilityRawValue = visibilityRawValue;
    // This must stay the last use of key, because the move leaves nothing to rely on for id and
    // mirrorKey, which take copies above.
    mirror->cloudKitRecordName = std::move(key);
    mirror->stableKey = std::move(stableKey);
    return mirror;
}

// Whether the mirror holds every field makeMirror would give it now.
bool isMirrorOf(const EventMirror& mirror, const CalendarSourceEvent& event, const std::string& key,
                const std::string& stableKey, const std::string& ownerMemberID, EventVisibility visibility,
                const std::string& visibilityRawValue) {
    // Goes through the same choice of texts as sharedContent, so the two cannot disagree on what a
    // visibility shares, and compares in place without building a SharedContent.
    const bool sameContent = visitSharedContent(
        event, visibility,
        [&](std::string_view title, const auto& location, const auto& notes, const auto& url) {
            return mirror.title == title && mirror.location == location && mirror.notes == notes &&
                   mirror.urlString == url;
        });
    // A mirror marked deleted never matches, so an occurrence that is present again gets a fresh
    // mirror instead of the deleted one.
    return sameContent && mirror.id == key && mirror.mirrorKey == key && mirror.cloudKitRecordName == key &&
           mirror.stableKey == stableKey && mirror.ownerMemberID == ownerMemberID &&
           mirror.visibilityRawValue == visibilityRawValue && !mirror.deletedAt &&
           mirror.sourceCalendarID == event.calendarIdentifier &&
           mirror.sourceCalendarTitle == event.calendarTitle &&
           mirror.occurrenceStartDate == event.occurrenceStartDate && mirror.startDate == event.startDate &&
           mirror.endDate == event.endDate && mirror.isAllDay == event.isAllDay &&
           mirror.timeZoneIdentifier == event.timeZoneIdentifier &&
           mirror.calendarColorHex == event.calendarColorHex;
}

std::shared_ptr<LocalEventShadow> makeShadow(const CalendarSourceEvent& event, std::string key,
                                             std::string fingerprint) {
    // Designated initializers run in the order written, so id copies the key before
    // cloudKitRecordName takes it over. The upload time starts absent; makeShadows sets it
    // afterwards when it was given one.
    return std::make_shared<LocalEventShadow>(LocalEventShadow{
        .id = key,
        .localEventIdentifier = event.eventIdentifier,
        .calendarIdentifier = event.calendarIdentifier,
        .occurrenceStartDate = event.occurrenceStartDate,
        .fingerprint = std::move(fingerprint),
        .cloudKitRecordName = std::move(key),
        .lastUploadedAt = std::nullopt,
        .isTombstone = false,
    });
}

// Whether the kept shadow was made from this event and holds every field
// makeShadow gave it; the event's own comparison spares the fingerprint.
bool isShadowOf(const KeptOccurrenceMirrors::Kept& kept,
                const std::shared_ptr<const CalendarSourceEvent>& shared, const std::string& key) {
    const LocalEventShadow& shadow = *kept.shadow;
    const CalendarSourceEvent& event = *shared;
    // An unchanged read hands on the very event the shadow was made from.
    const bool sameEvent = kept.shadowEvent && (kept.shadowEvent == shared || *kept.shadowEvent == event);
    // The stored fingerprint is checked against the copy saved when the shadow was made, which
    // reveals a later change to the row. That it still fits the event follows from sameEvent, so
    // no new fingerprint has to be built.
    return shadow.id == key && shadow.cloudKitRecordName == key && !shadow.lastUploadedAt &&
           !shadow.isTombstone && shadow.fingerprint == kept.shadowFingerprint && sameEvent &&
           shadow.localEventIdentifier == event.eventIdentifier &&
           shadow.calendarIdentifier == event.calendarIdentifier &&
           shadow.occurrenceStartDate == event.occurrenceStartDate;
}

// The mapped key for a mirror to own: the occurrence key itself when it is
// the caller's to give up.
std::string ownKey(std::string& occurrenceKey, const std::string& key) {
    // Equal addresses mean mappedKey found no entry and returned its own argument, which can be
    // moved. Otherwise the key lies in the map, which is const, and is copied.
    return &key == &occurrenceKey ? std::move(occurrenceKey) : key;
}
// Chosen when the occurrence key is only lent, as it may lie in the event or in a buffer used
// again for the next one.
std::string ownKey(const std::string&, const std::string& key) {
    return key;
}

// Gives stableKeyIn something lasting to refer to when the map has no entry, so its result never
// refers to a temporary.
const std::string noStableKey;

const std::string& stableKeyIn(const OccurrenceKeyMap& stableKeys, const std::string& occurrenceKey) {
    const auto found = stableKeys.find(occurrenceKey);
    return found == stableKeys.end() ? noStableKey : found->second;
}

// The kept mirror of the slot when it holds every field makeMirror would give
// it now, else one made anew and counted as made; the slot then holds the
// event it stands for.
const std::shared_ptr<EventMirror>& keptMirror(const EventMirrorService& service, KeptOccurrenceMirrors& kept,
                                               KeptOccurrenceMirrors::Kept& slot,
                                               const CalendarSourceEvents::Shared& event,
                                               const std::string& key, const std::string& stableKey,
                                               const std::string& ownerMemberID, EventVisibility visibility,
                                               const std::string& visibilityRawValue, bool knownDetached) {
    // A mirror that isDetached turns down is replaced without a look at its fields. The
    // replacement is a new object; the old one is not edited, so whoever else holds it sees no
    // change.
    if (!KeptOccurrenceMirrors::isDetached(slot.mirror, knownDetached) ||
        !isMirrorOf(*slot.mirror, *event, key, stableKey, ownerMemberID, visibility, visibilityRawValue)) {
        slot.mirror =
            makeMirror(service, *event, key, stableKey, ownerMemberID, visibility, visibilityRawValue);
        kept.made(slot);
    }
    // Updated even when the mirror is reused, because an equal event may arrive as a new object.
    // mirrorsOfHeldBatch compares this pointer on the next run, and an old one would send the
    // event through the full test again.
    slot.mirrorEvent = event;
    return slot.mirror;
}

// The mirrors of the eligible events, each given the occurrence key
// occurrenceKeyAt(position, made) names and the stable key
// stableKeyAt(position, occurrence key) names: lent to kept mirrors, which
// mostly have them already, and taken over by new ones when handed as
// rvalues, the occurrence key being the caller's to give up.
template <class OccurrenceKeyAt, class StableKeyAt>
EventMirrorService::Mirrors
mirrorsOfEligible(const EventMirrorService& service, const CalendarSourceEvents& eligible,
                  OccurrenceKeyAt occurrenceKeyAt, const std::string& ownerMemberID,
                  EventVisibility visibility, const OccurrenceKeyMap& keyMap, StableKeyAt stableKeyAt,
                  KeptOccurrenceMirrors* kept) {
    const std::string visibilityRawValue(rawValue(visibility));
    EventMirrorService::Mirrors mirrors;
    mirrors.reserve(eligible.size());
    // One buffer serves all positions. An occurrence key made into it is valid only until the next
    // call, so whatever outlasts the iteration has to copy it.
    std::string made;
    const std::span<KeptOccurrenceMirrors::Kept* const> placedSlots =
        kept ? kept->placedInOrder(eligible) : std::span<KeptOccurrenceMirrors::Kept* const>();
    const bool knownDetached = kept && kept->knownDetached();
    for (std::size_t i = 0; i < eligible.size(); ++i) {
        const CalendarSourceEvent& event = eligible[i];
        // Binding with auto&& keeps the kind of reference each maker returns, and that decides
        // below between moving and copying. The stable key is asked for while the occurrence key
        // is still intact, before ownKey may move it out.
        auto&& occurrenceKey = occurrenceKeyAt(i, made);
        auto&& stableKey = stableKeyAt(i, occurrenceKey);
        const std::string& key = EventMirrorKeyPolicy::mappedKey(occurrenceKey, keyMap);
        if (!kept) {
            // The forward moves a stable key handed over as an rvalue and copies one that is only
            // lent.
            mirrors.push_back(makeMirror(service, event, ownKey(occurrenceKey, key),
                                         std::string(std::forward<decltype(stableKey)>(stableKey)),
                                         ownerMemberID, visibility, visibilityRawValue));
            continue;
        }
        // The span may be shorter than the batch, and is empty without kept rows, or may hold a
        // null. Such a position goes through kept->at with its occurrence key instead.
        KeptOccurrenceMirrors::Kept* placed = i < placedSlots.size() ? placedSlots[i] : nullptr;
        KeptOccurrenceMirrors::Kept& slot = placed ? *placed : kept->at(eligible.shared(i), occurrenceKey);
        mirrors.push_back(keptMirror(service, *kept, slot, eligible.shared(i), key, stableKey, ownerMemberID,
                                     visibility, visibilityRawValue, knownDetached));
    }
    return mirrors;
}

// Told for these inputs, which the next run compares with its own: the
// event holds no mirror.
void holdNoMirror(KeptOccurrenceMirrors::Kept& slot, const CalendarSourceEvents::Shared& event) {
    slot.mirror.reset();
    // Storing the event is what separates "met and not eligible" from "not met yet".
    // mirrorsOfHeldBatch skips a slot without a mirror only when this pointer matches its event.
    slot.mirrorEvent = event;
}

// The slots of the batch's events that are not eligible, which a maker's
// call over the eligible ones alone does not meet, hold no mirror: the next
// run, its inputs holding, takes what a slot holds for its event.
void holdNoMirrorsOfIneligible(KeptOccurrenceMirrors& kept, const CalendarSourceEvents& events,
                               const std::set<std::string>& selectedCalendarIDs,
                               const std::optional<EventMirrorService::Windows>& windows) {
    // Asked for with the whole batch, not the eligible part, so that position i means the same
    // event in both lists.
    const std::span<KeptOccurrenceMirrors::Kept* const> slots = kept.placedInOrder(events);
    for (std::size_t i = 0; i < slots.size() && i < events.size(); ++i)
        if (slots[i] && !isEligible(events[i], selectedCalendarIDs, windows))
            holdNoMirror(*slots[i], events.shared(i));
}

// The mirrors of the run's batch while the inputs hold, every event placed:
// an event the last run met as the very same object gets what it got then
// (its mirror, or none when it was not eligible) as long as its stable key
// is still the mirror's, which is looked up only where the stable keys are
// told changed when they tell it; only the others are tested and keyed.
EventMirrorService::Mirrors
mirrorsOfHeldBatch(const EventMirrorService& service, const CalendarSourceEvents& events,
                   const std::set<std::string>& selectedCalendarIDs,
                   const std::optional<EventMirrorService::Windows>& windows,
                   const std::string& ownerMemberID, EventVisibility visibility,
                   const OccurrenceKeyMap& keyMap, const OccurrenceKeyMap& eligibleStableKeys,
                   const StableKeyChanges* stableKeyChanges, KeptOccurrenceMirrors& kept) {
    const std::string visibilityRawValue(rawValue(visibility));
    // Read before checkedStableKeys is given the same changes, so the answer describes the state
    // left by the earlier run.
    const bool stableKeysFollow = kept.stableKeysFollow(stableKeyChanges);
    kept.checkedStableKeys(stableKeyChanges);
    const std::span<const CalendarSourceEvents::Shared> shared = events.sharedInOrder();
    const std::span<KeptOccurrenceMirrors::Kept* const> slots = kept.placedInOrder(events);
    const bool knownDetached = kept.knownDetached();
    ReusedSharedList<EventMirror> reused = kept.handedMirrors();
    EventMirrorService::Mirrors mirrors;
    mirrors.reserve(shared.size());
    for (std::size_t i = 0; i < shared.size(); ++i) {
        const CalendarSourceEvents::Shared& event = shared[i];
        // The caller comes here only when the span is as long as the batch, so every position has
        // an entry.
        KeptOccurrenceMirrors::Kept& slot = *slots[i];
        const std::string& occurrenceKey = *slot.occurrenceKey;
        // A matching event with no mirror adds nothing, and one whose mirror is still good is
        // pushed as it is. The map lookup comes last and is skipped when the stable keys follow
        // and this slot's key cannot differ. In all other cases the event falls through to the
        // tests below.
        if (slot.mirrorEvent == event &&
            (!slot.mirror || (KeptOccurrenceMirrors::isDetached(slot.mirror, knownDetached) &&
                              ((stableKeysFollow && !kept.stableKeyMayDiffer(slot)) ||
                               slot.mirror->stableKey == stableKeyIn(eligibleStableKeys, occurrenceKey))))) {
            if (slot.mirror)
                reused.push(mirrors, slot.mirror);
            continue;
        }
        // A new event object may have moved to another calendar or out of the windows, so its
        // earlier eligibility says nothing.
        if (!isEligible(*event, selectedCalendarIDs, windows)) {
            holdNoMirror(slot, event);
            continue;
        }
        // Falling through does not force a new mirror: keptMirror still hands back the old one
        // when all its fields match, for example when an equal event came as another object.
        reused.push(mirrors, keptMirror(service, kept, slot, event,
                                        EventMirrorKeyPolicy::mappedKey(occurrenceKey, keyMap),
                                        stableKeyIn(eligibleStableKeys, occurrenceKey), ownerMemberID,
                                        visibility, visibilityRawValue, knownDetached));
    }
    return mirrors;
}

std::vector<std::string> occurrenceKeysOf(const CalendarSourceEvents& events) {
    std::vector<std::string> keys;
    keys.reserve(events.size());
    // Each key becomes a string of its own, which mirrorsOfEligible may later move into a mirror.
    for (const CalendarSourceEvent& event : events)
        keys.push_back(EventMirrorKeyPolicy::occurrenceKey(event));
    return keys;
}

bool holdSince(KeptOccurrenceMirrors* kept, const CalendarSourceEvents& events,
               const std::set<std::string>& selectedCalendarIDs, const std::string& ownerMemberID,
               EventVisibility visibility, const std::optional<EventMirrorService::Windows>& windows,
               const OccurrenceKeyMap& keyMap) {
    // The inputs named here are those, besides the events, that shape a mirror. Stable keys are
    // not among them, so a true result does not cover them and they are checked separately.
    // Without kept rows the answer is false.
    return kept &&
           kept->holdSince(events, KeptOccurrenceMirrors::MirrorInputs{selectedCalendarIDs, windows, keyMap,
                                                                       ownerMemberID, visibility});
}

} // namespace

EventMirrorService::Mirrors EventMirrorService::makeMirrors(
    const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
    const std::string& ownerMemberID, EventVisibility visibility, const std::optional<Windows>& windows,
    const OccurrenceKeyMap& keyMap, const platform::Calendar& calendar, KeptOccurrenceMirrors* kept) const {
    // Stable keys made afresh vouch for nothing kept; the inputs are taken for the next run all the same.
    holdSince(kept, events, selectedCalendarIDs, ownerMemberID, visibility, windows, keyMap);
    // Hidden gives no mirrors at all, not mirrors with empty texts. The return stands after
    // holdSince, so the kept rows learn of this run's inputs even when nothing is made.
    if (visibility == EventVisibility::hidden)
        return {};
    // Must outlive eligible, which refers to it when some event was filtered out and to events
    // otherwise.
    CalendarSourceEvents filtered;
    const CalendarSourceEvents& eligible =
        eligibleSourceEvents(events, selectedCalendarIDs, windows, filtered);
    if (kept && &eligible != &events)
        holdNoMirrorsOfIneligible(*kept, events, selectedCalendarIDs, windows);
    // Both lists run parallel to eligible, so one position finds an event, its occurrence key and
    // its stable key. The stable keys are computed while the occurrence keys are still whole; the
    // call below may move those out.
    std::vector<std::string> occurrenceKeys = occurrenceKeysOf(eligible);
    std::vector<std::string> stableKeys =
        EventMirrorKeyPolicy::stableKeysInOrder(eligible, occurrenceKeys, calendar);
    // Returning a plain reference selects the ownKey that moves. Each position is visited once, so
    // a key given up is not read again. With kept rows both keys are only lent, and stay where
    // they are unless a mirror has to be made, which copies them.
    return mirrorsOfEligible(
        *this, eligible, [&](std::size_t i, std::string&) -> std::string& { return occurrenceKeys[i]; },
        ownerMemberID, visibility, keyMap,
        [&](std::size_t i, const std::string&) -> std::string&& { return std::move(stableKeys[i]); }, kept);
}

EventMirrorService::Mirrors EventMirrorService::makeMirrors(
    const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
    const std::string& ownerMemberID, EventVisibility visibility, const std::optional<Windows>& windows,
    const OccurrenceKeyMap& keyMap, const OccurrenceKeyMap& eligibleStableKeys, KeptOccurrenceMirrors* kept,
    const StableKeyChanges* stableKeyChanges) const {
    // Has to run before the slots are used, since its answer decides whether they may be taken at
    // their word.
    const bool inputsHold =
        holdSince(kept, events, selectedCalendarIDs, ownerMemberID, visibility, windows, keyMap);
    if (visibility == EventVisibility::hidden)
        return {};
    // The short path needs both conditions: unchanged inputs, and a slot position for every event,
    // as it indexes without a bounds test. With 10 events and 9 placed slots the general path
    // runs. inputsHold is true only when kept is not null.
    if (inputsHold && kept->placedInOrder(events).size() == events.size())
        return mirrorsOfHeldBatch(*this, events, selectedCalendarIDs, windows, ownerMemberID, visibility,
                                  keyMap, eligibleStableKeys, stableKeyChanges, *kept);
    CalendarSourceEvents filtered;
    const CalendarSourceEvents& eligible =
        eligibleSourceEvents(events, selectedCalendarIDs, windows, filtered);
    if (kept) {
        // mirrorsOfHeldBatch reports the changes itself, so this covers only the general path.
        kept->checkedStableKeys(stableKeyChanges);
        if (&eligible != &events)
            holdNoMirrorsOfIneligible(*kept, events, selectedCalendarIDs, windows);
    }
    return mirrorsOfEligible(
        *this, eligible,
        [&](std::size_t i, std::string& made) -> const std::string& {
            // The result refers to the key the event carries or into made, so it is const and new
            // mirrors copy it.
            return EventMirrorKeyPolicy::occurrenceKey(eligible[i], made);
        },
        ownerMemberID, visibility, keyMap,
        [&](std::size_t, const std::string& occurrenceKey) -> const std::string& {
            // Looked up by the occurrence key before mapping, not by the key the mirror carries;
            // the two differ for an occurrence that has an entry in the key map.
            return stableKeyIn(eligibleStableKeys, occurrenceKey);
        },
        kept);
}

EventMirrorService::Shadows EventMirrorService::makeShadows(
    const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
    const std::optional<platform::Date>& lastUploadedAt, const std::optional<Windows>& windows,
    const OccurrenceKeyMap& keyMap, KeptOccurrenceMirrors* kept) const {
    // Only shadows without an upload time are kept: the sync's.
    if (lastUploadedAt)
        kept = nullptr;
    // The shadows report inputs of their own, without owner, visibility or stable keys, since none
    // of these goes into a shadow. A change of visibility therefore leaves them reusable.
    const bool inputsHold =
        kept &&
        kept->holdSince(events, KeptOccurrenceMirrors::ShadowInputs{selectedCalendarIDs, windows, keyMap});
    const std::span<const CalendarSourceEvents::Shared> shared = events.sharedInOrder();
    const std::span<KeptOccurrenceMirrors::Kept* const> placedSlots =
        kept ? kept->placedInOrder(events) : std::span<KeptOccurrenceMirrors::Kept* const>();
    const bool knownDetached = kept && kept->knownDetached();
    auto reused = kept ? kept->handedShadows() : ReusedSharedList<LocalEventShadow>({});
    Shadows shadows;
    shadows.reserve(shared.size());
    std::string made;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        const CalendarSourceEvent& event = *shared[i];
        // While the inputs hold, an event of the run's batch gets what it got
        // then: the shadow made from it, or none when it was not eligible.
        KeptOccurrenceMirrors::Kept* placed = i < placedSlots.size() ? placedSlots[i] : nullptr;
        // The same event object is not enough on its own: with another selection, other windows or
        // another key map it could deserve a different result, so the inputs must hold as well.
        if (placed && inputsHold && placed->shadowEvent == shared[i] &&
            (!placed->shadow || KeptOccurrenceMirrors::isDetached(placed->shadow, knownDetached))) {
            if (placed->shadow)
                reused.push(shadows, placed->shadow);
            continue;
        }
        if (!isEligible(event, selectedCalendarIDs, windows)) {
            // Told for these inputs, which the next run compares with its own.
            if (placed) {
                // Both assignments belong together: the empty shadow with this event's pointer
                // reads as "not eligible" on the next run, and the test above then skips it.
                placed->shadow.reset();
                placed->shadowEvent = shared[i];
            }
            continue;
        }
        const std::string& occurrenceKey = EventMirrorKeyPolicy::occurrenceKey(event, made);
        // The same mapping as for mirrors, so a shadow's id equals the mirrorKey of its
        // occurrence's mirror. deletedMirrorsForTombstones relies on that.
        const std::string& key = EventMirrorKeyPolicy::mappedKey(occurrenceKey, keyMap);
        if (!kept) {
            // Without kept rows every shadow is made anew, and this is the one path that sets an
            // upload time.
            auto shadow = makeShadow(event, key, EventMirrorKeyPolicy::fingerprint(event));
            shadow->lastUploadedAt = lastUploadedAt;
            shadows.push_back(std::move(shadow));
            continue;
        }
        KeptOccurrenceMirrors::Kept& slot = placed ? *placed : kept->at(shared[i], occurrenceKey);
        if (!KeptOccurrenceMirrors::isDetached(slot.shadow, knownDetached) ||
            !isShadowOf(slot, shared[i], key)) {
            slot.shadow = makeShadow(event, key, EventMirrorKeyPolicy::fingerprint(event));
            // A separate copy, so that isShadowOf can later notice when the shadow's own
            // fingerprint was changed.
            slot.shadowFingerprint = slot.shadow->fingerprint;
            kept->made(slot);
        }
        // Set only after isShadowOf has compared the event with the earlier one. It is renewed for
        // a reused shadow too, so the pointer test at the top can succeed next time.
        slot.shadowEvent = shared[i];
        reused.push(shadows, slot.shadow);
    }
    return shadows;
}

namespace {

// The rows the test picks: by the kept selection, when given, else each tested.
template <class T>
std::vector<const T*> pickedRows(const std::vector<std::shared_ptr<const T>>& rows,
                                 const typename KeptRowSelection<T>::Test& test,
                                 const std::optional<EventMirrorService::KeptRows<T>>& kept) {
    // The result holds plain pointers in either case, so the rows must stay alive while the caller
    // uses them.
    if (kept)
        return kept->selection.picked(rows, kept->changedKeys, test);
    std::vector<const T*> picked;
    for (const auto& row : rows)
        if (test(*row))
            picked.push_back(row.get());
    return picked;
}

} // namespace

EventMirrorService::StoredMirrors
EventMirrorService::liveMirrorsOutsideWindows(const StoredMirrors& mirrors, const Windows& windows,
                                              const std::optional<KeptRows<EventMirror>>& kept) const {
    // Deleted mirrors are left out, and so is a mirror inside even one of the windows. With an
    // empty list of windows every live mirror counts as outside.
    const std::vector<const EventMirror*> picked = pickedRows<EventMirror>(
        mirrors,
        [&](const EventMirror& mirror) {
            return !mirror.deletedAt && !isInsideWindows(mirror.occurrenceStartDate, windows);
        },
        kept);
    StoredMirrors outside;
    if (picked.empty())
        return outside;
    outside.reserve(picked.size());
    // The picked rows are in the list's order.
    auto next = picked.begin();
    // Recovers the shared pointers of the picked rows in a single walk. With rows A, B, C, D and B
    // and D picked, next waits at B past A, then at D past C. A pick out of the list's order would
    // stop the walk there and lose the rest.
    for (const auto& mirror : mirrors)
        if (next != picked.end() && mirror.get() == *next) {
            outside.push_back(mirror);
            ++next;
        }
    return outside;
}

EventMirrorService::Shadows
EventMirrorService::makeShadowTombstones(const std::unordered_set<std::string>& currentIDs,
                                         const StoredShadows& storedShadows,
                                         const std::optional<std::set<std::string>>& selectedCalendarIDs,
                                         const std::optional<platform::DateInterval>& readInterval,
                                         const std::optional<KeptRows<LocalEventShadow>>& kept) const {
    // The interval moves from run to run, so it is no part of what is kept.
    const auto vanished = [&](const LocalEventShadow& shadow) {
        // An absent selection takes in every calendar, while an empty one takes in none. Existing
        // tombstones are passed over, so a vanished shadow is not reported again.
        return !shadow.isTombstone && !currentIDs.contains(shadow.id) &&
               (!selectedCalendarIDs || selectedCalendarIDs->contains(shadow.calendarIdentifier));
    };
    Shadows tombstones;
    for (const LocalEventShadow* shadow : pickedRows<LocalEventShadow>(storedShadows, vanished, kept)) {
        // An occurrence outside the interval that was read is missing from the current ones for
        // that reason alone, so its shadow must not count as vanished.
        if (readInterval && !isInsideReadInterval(shadow->occurrenceStartDate, *readInterval))
            continue;
        // The stored row is const and may be shared, so the mark goes on a copy.
        auto tombstone = std::make_shared<LocalEventShadow>(*shadow);
        tombstone->isTombstone = true;
        tombstones.push_back(std::move(tombstone));
    }
    return tombstones;
}

std::shared_ptr<EventMirror>
EventMirrorService::makeDeletedMirror(const EventMirror& mirror, platform::Date deletedAt,
                                      const std::optional<std::string>& fallbackRecordName) const {
    auto deleted = std::make_shared<EventMirror>(mirror);
    deleted->deletedAt = deletedAt;
    // The mirror's own record name wins. The fallback only fills a gap, and when both are absent
    // the name stays absent.
    if (!deleted->cloudKitRecordName)
        deleted->cloudKitRecordName = fallbackRecordName;
    return deleted;
}

namespace {

using FirstOfKey = std::unordered_map<std::string_view, const EventMirror*>;

// Each key's one filed mirror; false when a key has more, whose first in the list the filing does not tell.
bool findFiledOnce(FirstOfKey& firstOfKey, const KeptRowSelection<EventMirror>& filedByKey) {
    for (auto& [key, first] : firstOfKey) {
        // The filing is asked with a string, so one is built from the view for the call.
        const std::span<const EventMirror* const> filed = filedByKey.filedUnder(std::string(key));
        if (filed.size() > 1)
            return false;
        first = filed.empty() ? nullptr : filed.front();
    }
    return true;
}

} // namespace

EventMirrorService::Mirrors
EventMirrorService::deletedMirrorsForTombstones(const Shadows& tombstones, const StoredMirrors& mirrors,
                                                platform::Date deletedAt,
                                                const KeptRowSelection<EventMirror>* filedByKey) const {
    if (tombstones.empty())
        return {};
    // The store holds one mirror per key; should it hold more, the first stands
    // for the key. The tombstones are few, the mirrors as many as the calendars hold.
    FirstOfKey firstOfKey;
    // The map's views refer to the tombstones' id strings, which the list keeps alive throughout.
    // A repeated id adds no second entry.
    for (const auto& tombstone : tombstones)
        firstOfKey.emplace(tombstone->id, nullptr);
    if (!filedByKey || !findFiledOnce(firstOfKey, *filedByKey)) {
        // A search that ended early may have filled some entries, and the scan below writes only
        // to empty ones. Clearing them lets the list's order decide for every key.
        for (auto& [key, first] : firstOfKey)
            first = nullptr;
        // The test for an empty entry keeps the first mirror: with the same key at positions 2 and
        // 5, the one at 2 stays. The scan reads the list once, however many tombstones there are.
        for (const auto& mirror : mirrors)
            if (const auto found = firstOfKey.find(mirror->mirrorKey);
                found != firstOfKey.end() && !found->second)
                found->second = mirror.get();
    }
    Mirrors deleted;
    // Every id was entered above, so at finds it. A tombstone without a mirror adds nothing, and
    // the result follows the order of the tombstones.
    for (const auto& tombstone : tombstones)
        if (const EventMirror* mirror = firstOfKey.at(tombstone->id))
            deleted.push_back(makeDeletedMirror(*mirror, deletedAt, tombstone->cloudKitRecordName));
    return deleted;
}

EventMirrorService::Mirrors EventMirrorService::deletedMirrorsForVanishedEvents(
    const std::unordered_set<std::string>& currentKeys, const StoredMirrors& mirrors,
    const std::set<std::string>& selectedCalendarIDs, const platform::DateInterval& readInterval,
    platform::Date deletedAt, const std::optional<KeptRows<EventMirror>>& kept) const {
    // Works from the mirrors alone, without shadows or tombstones. The calendar selection is
    // required here, so a mirror of an unselected calendar is left as it is.
    const auto vanished = [&](const EventMirror& mirror) {
        return !mirror.deletedAt && !currentKeys.contains(mirror.mirrorKey) &&
               selectedCalendarIDs.contains(mirror.sourceCalendarID);
    };
    Mirrors deleted;
    // The interval is tested after the picking, as in makeShadowTombstones, because a kept
    // selection must not depend on it. No tombstone is at hand to lend a record name, so a mirror
    // without one stays without.
    for (const EventMirror* mirror : pickedRows<EventMirror>(mirrors, vanished, kept))
        if (isInsideReadInterval(mirror->occurrenceStartDate, readInterval))
            deleted.push_back(makeDeletedMirror(*mirror, deletedAt, std::nullopt));
    return deleted;
}

} // namespace tandri
