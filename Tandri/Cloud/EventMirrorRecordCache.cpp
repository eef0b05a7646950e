#include "Tandri/Cloud/EventMirrorRecordCache.h"

#include "Tandri/Cloud/EventMirrorRecord.h"

namespace tandri {

std::shared_ptr<EventMirror> EventMirrorRecordCache::mirrorFrom(const SharedRecord& record) {
    const std::string& name = record->recordID().recordName;
    {
        std::lock_guard guard(lock_);
        if (const auto found = byRecordName_.find(name);
            found != byRecordName_.end() && found->second.record.lock() == record)
            return std::make_shared<EventMirror>(found->second.mirror);
    }
    auto mirror = eventMirrorFromRecord(*record);
    std::lock_guard guard(lock_);
    byRecordName_.insert_or_assign(name, Converted{record, *mirror});
    return mirror;
}

void EventMirrorRecordCache::forgetReleasedRecords() {
    std::lock_guard guard(lock_);
    std::erase_if(byRecordName_, [](const auto& entry) { return entry.second.record.expired(); });
}

} // namespace tandri
