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
// a later read converts only the records that arrived since, and a record
// kept unchanged gives the very mirror it gave before. The mirrors are
// shared and never change: a caller that stores one stores a copy. Safe to
// use from several threads.
class EventMirrorRecordCache {
public:
    using SharedRecord = std::shared_ptr<const platform::cloudkit::Record>;
    using SharedMirror = std::shared_ptr<const EventMirror>;

    // As eventMirrorFromRecord with the owner given, and throws as it does.
    SharedMirror mirrorFrom(const SharedRecord& record, const std::string& ownerMemberID);
    // Forgets the mirrors of records the feed no longer holds.
    void forgetReleasedRecords();

private:
    struct Converted {
        std::weak_ptr<const platform::cloudkit::Record> record;
        SharedMirror mirror;
    };

    std::mutex lock_;
    // By the record's address, checked against the record itself: a kept
    // record is the same object, and finding it hashes no text.
    std::unordered_map<const platform::cloudkit::Record*, Converted> byRecord_;
};

} // namespace tandri
