/*
 * Converts each record to a mirror once and hands out the same mirror while that record object
 * lives and the owner stays the same.
 */
#include "Tandri/Cloud/EventMirrorRecordCache.h"

#include "Tandri/Cloud/EventMirrorRecord.h"

namespace tandri {

EventMirrorRecordCache::SharedMirror EventMirrorRecordCache::mirrorFrom(const SharedRecord& record,
                                                                        const std::string& ownerMemberID) {
    {
        std::lock_guard guard(lock_);
        // A new record can get the address of a released one; the weak pointer then no longer
        // matches, and the stale mirror is not returned.
        if (const auto found = byRecord_.find(record.get());
            found != byRecord_.end() && found->second.record.lock() == record &&
            found->second.mirror->ownerMemberID == ownerMemberID)
            return found->second.mirror;
    }
    // Converted without the lock, so a throw leaves the map as it was.
    auto mirror = eventMirrorFromRecord(*record);
    mirror->ownerMemberID = ownerMemberID;
    SharedMirror shared = std::move(mirror);
    std::lock_guard guard(lock_);
    byRecord_.insert_or_assign(record.get(), Converted{record, shared});
    return shared;
}

void EventMirrorRecordCache::forgetReleasedRecords() {
    std::lock_guard guard(lock_);
    std::erase_if(byRecord_, [](const auto& entry) { return entry.second.record.expired(); });
}

} // namespace tandri
