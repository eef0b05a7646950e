#include "Tandri/Calendar/KeptOccurrenceMirrors.h"

namespace tandri {

KeptOccurrenceMirrors::Kept& KeptOccurrenceMirrors::at(const std::string& occurrenceKey) {
    Kept& kept = kept_.try_emplace(occurrenceKey).first->second;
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
        if (kept.run != run_ || (!kept.mirror && !kept.shadow))
            at = kept_.erase(at);
        else
            ++at;
    }
}

} // namespace tandri
