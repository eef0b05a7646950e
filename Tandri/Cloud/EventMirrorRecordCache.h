#pragma once

#include "Platform/CloudKit/Record.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tandri {

// The mirrors read from the zone feed's records, kept while the feed still
// holds the same copy of each record: the feed's records never change, so
// a later read converts only the records that arrived since. Each read gets
// mirrors of its own, in no context. Safe to use from several threads.
class EventMirrorRecordCache {
public:
    using SharedRecord = std::shared_ptr<const platform::cloudkit::Record>;

    // As eventMirrorFromRecord, and throws as it does.
    std::shared_ptr<EventMirror> mirrorFrom(const SharedRecord& record);
    // Forgets the mirrors of records the feed no longer holds.
    void forgetReleasedRecords();

private:
    struct Converted {
        std::weak_ptr<const platform::cloudkit::Record> record;
        EventMirror mirror;
    };

    std::mutex lock_;
    std::unordered_map<std::string, Converted> byRecordName_;
};

} // namespace tandri
