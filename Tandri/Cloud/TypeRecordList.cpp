#include "Tandri/Cloud/TypeRecordList.h"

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
            for (const auto& [name, record] : from->changes_)
                changes.try_emplace(name, record);
            before = from->base_;
        }
        from = std::move(before);
    }
    // A list made never changes again, so it reads without its lock.
    records_.reserve(from->records_.size() + changes.size());
    auto change = changes.begin();
    const auto takeChangesBefore = [&](const std::string* name) {
        for (; change != changes.end() && (!name || change->first < *name); ++change)
            if (change->second)
                records_.push_back(change->second);
    };
    for (const auto& record : from->records_) {
        const std::string& name = record->recordID().recordName;
        takeChangesBefore(&name);
        if (change != changes.end() && change->first == name) {
            if (change->second)
                records_.push_back(change->second);
            ++change;
        } else {
            records_.push_back(record);
        }
    }
    takeChangesBefore(nullptr);
    base_.reset();
}

} // namespace tandri
