#pragma once

#include "Tandri/Calendar/CalendarSourceEvent.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace tandri {

// What the mirror service made for each occurrence in the last run, so that
// a run hands an occurrence that did not change the very objects it had last
// time instead of building, and later freeing, them again. The service reuses
// an object only when it still holds all it would be built with now; what a
// store tracks, or deleted, is never reused.
class KeptOccurrenceMirrors {
public:
    struct Kept {
        std::shared_ptr<EventMirror> mirror;
        std::shared_ptr<LocalEventShadow> shadow;
        // What the shadow was made from, and the fingerprint it was given.
        std::shared_ptr<const CalendarSourceEvent> shadowEvent;
        std::string shadowFingerprint;
        // The event that last met this entry, held so that its address names no other.
        std::shared_ptr<const CalendarSourceEvent> event;
        std::uint64_t run = 0;
    };

    // A run's look-ups begin; what it does not look up is let go at endRun.
    void beginRun() { ++run_; }
    // What was kept for the occurrence, counted as met in this run: found by
    // the event itself when a run met the very same one (an unchanged read
    // hands it on), else by its occurrence key.
    Kept& at(const std::shared_ptr<const CalendarSourceEvent>& event, const std::string& occurrenceKey);
    // Lets go of what this run did not meet and of what a store now tracks.
    void endRun();

    // Neither tracked by a store nor deleted through one.
    template <class T> static bool isDetached(const std::shared_ptr<T>& object) {
        return object && !object->modelState.hasContext() && !object->modelState.isDeleted();
    }

    std::size_t size() const { return kept_.size(); }

private:
    std::unordered_map<std::string, Kept> kept_;
    // The entries by the address of the event that last met them; the nodes of kept_ stay put.
    std::unordered_map<const CalendarSourceEvent*, Kept*> byEvent_;
    std::uint64_t run_ = 0;
};

} // namespace tandri
