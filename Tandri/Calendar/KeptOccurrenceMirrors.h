#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Persistence/ModelState.h"
#include "Tandri/Calendar/CalendarSourceEvent.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/ReusedSharedList.h"
#include "Tandri/Calendar/StableKeyBook.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/EventVisibility.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tandri {

// What the mirror service made for each occurrence in the last run, so that
// a run hands an occurrence that did not change the very objects it had last
// time instead of building, and later freeing, them again. The service reuses
// an object only when it still holds all it would be built with now; what a
// store tracks, or deleted, is never reused. Objects handed out are not
// edited afterwards: a run copies the ones it changes, so the very event an
// object was made from, with the same settings, vouches for its fields.
class KeptOccurrenceMirrors {
public:
    struct Kept {
        std::shared_ptr<EventMirror> mirror;
        std::shared_ptr<LocalEventShadow> shadow;
        // What each object was made from (or found to hold all of), and the
        // shadow's fingerprint; an event without its object was not eligible
        // under the inputs its maker last read.
        std::shared_ptr<const CalendarSourceEvent> mirrorEvent;
        std::shared_ptr<const CalendarSourceEvent> shadowEvent;
        std::string shadowFingerprint;
        // The event that last met this entry, held so that its address names no other.
        std::shared_ptr<const CalendarSourceEvent> event;
        std::uint64_t run = 0;
        // Its place in the batch of the run that last met it.
        std::size_t position = 0;
        const std::string* occurrenceKey = nullptr;
        // The run in which the stable keys were told changed at its occurrence key.
        std::uint64_t stableKeyChangedRun = 0;
    };

    // What the makers read besides the events, as their last call had it.
    struct MirrorInputs {
        std::set<std::string> selectedCalendarIDs;
        std::optional<std::vector<platform::DateInterval>> windows;
        OccurrenceKeyMap keyMap;
        std::string ownerMemberID;
        EventVisibility visibility = EventVisibility::fullDetails;

        bool operator==(const MirrorInputs&) const = default;
    };
    struct ShadowInputs {
        std::set<std::string> selectedCalendarIDs;
        std::optional<std::vector<platform::DateInterval>> windows;
        OccurrenceKeyMap keyMap;

        bool operator==(const ShadowInputs&) const = default;
    };

    // A run's look-ups begin; what it does not look up is let go at endRun.
    void beginRun();
    // A run over this batch begins: each event's entry is found at its place
    // in the last batch when the very event stands there (an unchanged read
    // hands it on), else as at() finds it, so that an unchanged run costs a
    // pointer compare an event. The batch must outlive the run.
    void beginRun(const CalendarSourceEvents& events);
    // What was kept for the occurrence, counted as met in this run: found by
    // the event itself when a run met the very same one, else by its occurrence key.
    Kept& at(const std::shared_ptr<const CalendarSourceEvent>& event, const std::string& occurrenceKey);
    // The entries of the batch the run began over, at its events' places;
    // none for any other batch, or one holding two events of one key. Taken
    // once for a walk over the batch, which then costs no test a place.
    std::span<Kept* const> placedInOrder(const CalendarSourceEvents& events) const {
        if (&events != batch_ || repeats_)
            return {};
        return order_;
    }
    // Counts an object made anew for the entry this run, which a store may
    // come to track: from now on, its insert into any context is counted.
    void made(Kept& kept) {
        countInsertsOf(kept);
        made_.push_back(&kept);
    }
    // Whether a maker's call over this batch reads what its last call read,
    // which was then over the batch of its run too; keeps them for the next.
    bool holdSince(const CalendarSourceEvents& events, MirrorInputs inputs) {
        return holdSince(events, lastMirrorInputs_, std::move(inputs));
    }
    bool holdSince(const CalendarSourceEvents& events, ShadowInputs inputs) {
        return holdSince(events, lastShadowInputs_, std::move(inputs));
    }
    // Before a maker's call over the held batch: whether the stable keys it
    // is given are told as changes of the ones the last call checked every
    // mirror of its batch against, and if so marks the entries of the keys
    // they name.
    bool stableKeysFollow(const StableKeyChanges* changes);
    // Takes the stable keys a maker's call checked every mirror of its batch
    // against; null when it checked not every one against told ones.
    void checkedStableKeys(const StableKeyChanges* changes) {
        checkedStableKeys_ = changes ? changes->answer : 0;
    }
    // Whether the entry's stable key is to be looked up, the stable keys following.
    bool stableKeyMayDiffer(const Kept& kept) const { return kept.stableKeyChangedRun == run_; }
    // Lets go of what this run did not meet and of what a store now tracks.
    void endRun();

    // A plan's lists of mirrors and shadows once it is done with them: the
    // next run's walks over its batch move over the pointers they repeat.
    // What they did not take goes at that run's end.
    void handBack(std::vector<std::shared_ptr<EventMirror>> mirrors,
                  std::vector<std::shared_ptr<LocalEventShadow>> shadows) {
        handedMirrors_ = std::move(mirrors);
        handedShadows_ = std::move(shadows);
    }
    ReusedSharedList<EventMirror> handedMirrors() {
        return ReusedSharedList(std::exchange(handedMirrors_, {}));
    }
    ReusedSharedList<LocalEventShadow> handedShadows() {
        return ReusedSharedList(std::exchange(handedShadows_, {}));
    }

    // Neither tracked by a store nor deleted through one.
    template <class T> static bool isDetached(const std::shared_ptr<T>& object) {
        return object && !object->modelState.hasContext() && !object->modelState.isDeleted();
    }
    // Whether every object kept, and every one made this run, is known to be
    // detached without reading it: the last run proved all it kept detached,
    // and no context has taken one of the objects made here since. Asked
    // once for a walk.
    bool knownDetached() const { return detachedSinceLastRun_ && inserts_->load() == insertsAtBegin_; }
    template <class T> static bool isDetached(const std::shared_ptr<T>& object, bool known) {
        return known ? object != nullptr : isDetached(object);
    }

    std::size_t size() const { return kept_.size(); }

private:
    Kept& find(const std::shared_ptr<const CalendarSourceEvent>& event, const std::string& occurrenceKey);
    void meet(Kept& kept, std::size_t position);
    // Lets go of the objects a store tracks, and of the entry when unmet or holding none then.
    void letGo(Kept& kept, bool unmet);
    void countInsertsOf(Kept& kept) const;
    void erase(Kept& kept);
    template <class Inputs>
    bool holdSince(const CalendarSourceEvents& events, std::optional<Inputs>& last, Inputs inputs) {
        if (&events != batch_ || repeats_) {
            last.reset();
            return false;
        }
        if (last == inputs)
            return true;
        last = std::move(inputs);
        return false;
    }

    std::unordered_map<std::string, Kept> kept_;
    // The entries by the address of the event that last met them; the nodes of kept_ stay put.
    std::unordered_map<const CalendarSourceEvent*, Kept*> byEvent_;
    // The batch of this run and its entries in its order (null where let go),
    // and the last run's entries this run did not meet at their place.
    const CalendarSourceEvents* batch_ = nullptr;
    std::vector<Kept*> order_, lastOrder_;
    std::vector<Kept*> passedOver_;
    std::vector<Kept*> made_;
    // Whether kept_ holds only the entries order_ names, so that the ones a
    // run did not meet are among those it passed over; whether this run may
    // count on it, met one entry twice or one outside the batch.
    bool ordered_ = false;
    bool startedOrdered_ = false;
    bool repeats_ = false;
    bool outside_ = false;
    std::vector<std::shared_ptr<EventMirror>> handedMirrors_;
    std::vector<std::shared_ptr<LocalEventShadow>> handedShadows_;
    std::optional<MirrorInputs> lastMirrorInputs_;
    std::optional<ShadowInputs> lastShadowInputs_;
    // Every object made here, from its making, counts its inserts into any
    // context here. Whether the last run ended proving every object it kept
    // detached, and the count it proved it at; whether that still held when
    // this run began, and the count then.
    std::shared_ptr<platform::persistence::ModelState::InsertCount> inserts_ =
        std::make_shared<platform::persistence::ModelState::InsertCount>(0);
    bool provedDetached_ = false;
    std::uint64_t insertsAtProof_ = 0;
    bool detachedSinceLastRun_ = false;
    std::uint64_t insertsAtBegin_ = 0;
    // The answer of the stable keys the last call checked its mirrors against.
    std::uint64_t checkedStableKeys_ = 0;
    std::uint64_t run_ = 0;
};

} // namespace tandri
