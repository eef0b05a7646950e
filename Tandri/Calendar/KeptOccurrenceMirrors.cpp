#include "Tandri/Calendar/KeptOccurrenceMirrors.h"

namespace tandri {

KeptOccurrenceMirrors::Kept&
KeptOccurrenceMirrors::at(const std::shared_ptr<const CalendarSourceEvent>& event,
                          const std::string& occurrenceKey) {
    // The same event object has the same occurrence key: events are not edited once read.
    if (const auto found = byEvent_.find(event.get()); found != byEvent_.end()) {
        found->second->run = run_;
        return *found->second;
    }
    Kept& kept = kept_.try_emplace(occurrenceKey).first->second;
    if (kept.event)
        byEvent_.erase(kept.event.get());
    kept.event = event;
    byEvent_.emplace(event.get(), &kept);
    kept.run = run_;
    return kept;
}

void KeptOccurrenceMirrors::endRun() {
    // A kept object a store tracks would be compared at each of its saves.
    for (auto at = kept_.begin(); at != kept_.end();) {
        Kept& kept = at->second;
        if (!isDetached(kept.mirror))
            kept.mirror.reset();
        if (!isDetached(kept.shadow))
            kept.shadow.reset();
        if (kept.run != run_ || (!kept.mirror && !kept.shadow)) {
            byEvent_.erase(kept.event.get());
            at = kept_.erase(at);
        } else {
            ++at;
        }
    }
}

} // namespace tandri
