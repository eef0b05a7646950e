/*
 * Builds a type's record list either whole or as a link: a base list plus the changes to apply to
 * it. Reading a link walks back to the nearest list made, merges the changes collected on the way
 * and lets go of the base. Each list has its own mutex, since a reader may list one while another
 * thread builds on it.
 */
#include "Tandri/Cloud/TypeRecordList.h"

#include <algorithm>

namespace tandri {

std::shared_ptr<const TypeRecordList> TypeRecordList::listed(Records records) {
    auto list = std::make_shared<TypeRecordList>();
    list->records_ = std::move(records);
    return list;
}

std::shared_ptr<const TypeRecordList> TypeRecordList::after(std::shared_ptr<const TypeRecordList> last,
                                                            Changes changes) {
    if (!last)
        last = listed({});
    auto next = std::make_shared<TypeRecordList>();
    next->pending_ = changes.size();
    {
        std::lock_guard lock(last->mutex_);
        if (last->base_) {
            next->pending_ += last->pending_;
            next->listedSize_ = last->listedSize_;
        } else {
            next->listedSize_ = last->records_.size();
        }
    }
    next->base_ = std::move(last);
    next->changes_ = std::move(changes);
    // With 160 records listed, 10 pending changes stay pending (10 * 16 is not above 160), while
    // 11 are listed at once.
    if (next->pending_ * pendingShare > next->listedSize_) {
        std::lock_guard lock(next->mutex_);
        next->listLocked();
    }
    return next;
}

const TypeRecordList::Records& TypeRecordList::records() const {
    std::lock_guard lock(mutex_);
    if (base_)
        listLocked();
    return records_;
}

void TypeRecordList::listLocked() const {
    // The chain's changes, the latest of each name first, down to the nearest list made.
    Changes changes = std::move(changes_);
    changes_.clear();
    std::shared_ptr<const TypeRecordList> from = base_;
    for (;;) {
        std::shared_ptr<const TypeRecordList> before;
        {
            std::lock_guard lock(from->mutex_);
            if (!from->base_)
                break;
            // The walk goes from newer to older and try_emplace keeps what is there, so an older
            // change never replaces a newer one.
            for (const auto& [name, record] : from->changes_)
                changes.try_emplace(name, record);
            before = from->base_;
        }
        // Stepping back waits until the lock is released, because this may drop the last reference
        // to the list that owns the mutex.
        from = std::move(before);
    }
    // A list made never changes again, so it reads without its lock; the
    // records between two changed names go over as they are.
    const Records& last = from->records_;
    records_.reserve(last.size() + changes.size());
    auto kept = last.begin();
    // Both sides ascend by name, so one pass merges them: a, c, e with b added and c null gives a,
    // b, e.
    for (const auto& [name, record] : changes) {
        const auto at = std::lower_bound(kept, last.end(), name,
                                         [](const SharedRecord& listed, const std::string& wanted) {
                                             return listed->recordID().recordName < wanted;
                                         });
        records_.insert(records_.end(), kept, at);
        kept = at;
        if (kept != last.end() && (*kept)->recordID().recordName == name)
            ++kept;
        if (record)
            records_.push_back(record);
    }
    records_.insert(records_.end(), kept, last.end());
    // A null base is what marks the list as made, for records(), after() and later walks.
    base_.reset();
}

} // namespace tandri
