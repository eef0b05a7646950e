#include "Tandri/Calendar/KeptOccurrenceMirrors.h"

#include <algorithm>

namespace tandri {

void KeptOccurrenceMirrors::beginRun() {
    ++run_;
    insertsAtBegin_ = inserts_->load();
    detachedSinceLastRun_ = provedDetached_ && insertsAtProof_ == insertsAtBegin_;
    batch_ = nullptr;
    order_.clear();
    passedOver_.clear();
    made_.clear();
    startedOrdered_ = false;
    repeats_ = false;
    outside_ = false;
}

void KeptOccurrenceMirrors::beginRun(const CalendarSourceEvents& events) {
    const bool ordered = ordered_;
    // The last run's order, and the room of the one before for this run's.
    lastOrder_.swap(order_);
    beginRun();
    if (!ordered)
        lastOrder_.clear();
    const std::vector<Kept*>& last = lastOrder_;
    startedOrdered_ = ordered;
    batch_ = &events;
    order_.reserve(events.size());
    // The last batch's places up to here were met or passed over.
    std::size_t next = 0, reached = 0;
    const auto reach = [&](std::size_t place) {
        for (; reached < place; ++reached)
            if (last[reached])
                passedOver_.push_back(last[reached]);
        reached = std::max(reached, place + 1);
        next = place + 1;
    };
    std::string made;
    const std::span<const CalendarSourceEvents::Shared> shared = events.sharedInOrder();
    for (std::size_t i = 0; i < shared.size(); ++i) {
        const auto& event = shared[i];
        Kept* kept = next < last.size() ? last[next] : nullptr;
        if (kept && kept->event == event) {
            reach(next);
        } else {
            kept = &find(event, EventMirrorKeyPolicy::occurrenceKey(*event, made));
            const bool metLastRun = kept->run + 1 == run_;
            if (metLastRun && kept->position < last.size() && last[kept->position] == kept)
                reach(kept->position);
        }
        meet(*kept, i);
    }
    for (; reached < last.size(); ++reached)
        if (last[reached])
            passedOver_.push_back(last[reached]);
}

KeptOccurrenceMirrors::Kept&
KeptOccurrenceMirrors::find(const std::shared_ptr<const CalendarSourceEvent>& event,
                            const std::string& occurrenceKey) {
    // The same event object has the same occurrence key: events are not edited once read.
    if (const auto found = byEvent_.find(event.get()); found != byEvent_.end())
        return *found->second;
    const auto entry = kept_.try_emplace(occurrenceKey).first;
    Kept& kept = entry->second;
    kept.occurrenceKey = &entry->first;
    if (kept.event)
        byEvent_.erase(kept.event.get());
    kept.event = event;
    byEvent_.emplace(event.get(), &kept);
    return kept;
}

void KeptOccurrenceMirrors::meet(Kept& kept, std::size_t position) {
    repeats_ = repeats_ || kept.run == run_;
    kept.run = run_;
    kept.position = position;
    order_.push_back(&kept);
}

KeptOccurrenceMirrors::Kept&
KeptOccurrenceMirrors::at(const std::shared_ptr<const CalendarSourceEvent>& event,
                          const std::string& occurrenceKey) {
    Kept& kept = find(event, occurrenceKey);
    outside_ = outside_ || (batch_ && kept.run != run_);
    kept.run = run_;
    return kept;
}

void KeptOccurrenceMirrors::erase(Kept& kept) {
    byEvent_.erase(kept.event.get());
    if (kept.run == run_ && kept.position < order_.size() && order_[kept.position] == &kept)
        order_[kept.position] = nullptr;
    kept_.erase(kept_.find(*kept.occurrenceKey));
}

void KeptOccurrenceMirrors::letGo(Kept& kept, bool unmet) {
    // A kept object a store tracks would be compared at each of its saves.
    if (kept.mirror && !isDetached(kept.mirror)) {
        kept.mirror.reset();
        kept.mirrorEvent.reset();
    }
    if (kept.shadow && !isDetached(kept.shadow)) {
        kept.shadow.reset();
        kept.shadowEvent.reset();
    }
    if (unmet || (!kept.mirror && !kept.shadow && !kept.mirrorEvent && !kept.shadowEvent))
        erase(kept);
}

bool KeptOccurrenceMirrors::stableKeysFollow(const StableKeyChanges* changes) {
    if (!changes || !changes->changedKeys || checkedStableKeys_ == 0 ||
        checkedStableKeys_ + 1 != changes->answer)
        return false;
    for (const std::string& key : *changes->changedKeys)
        if (const auto found = kept_.find(key); found != kept_.end())
            found->second.stableKeyChangedRun = run_;
    return true;
}

void KeptOccurrenceMirrors::countInsertsOf(Kept& kept) const {
    if (kept.mirror)
        kept.mirror->modelState.countInserts(inserts_);
    if (kept.shadow)
        kept.shadow->modelState.countInserts(inserts_);
}

void KeptOccurrenceMirrors::endRun() {
    // Only while every object handed on is known detached may the objects
    // made this run be all that is looked at.
    const bool passedOverHoldAll =
        batch_ && startedOrdered_ && !repeats_ && !outside_ && detachedSinceLastRun_;
    if (passedOverHoldAll) {
        // What was handed on unchanged was stored, or let go, in an earlier
        // run; should a store take it up later, the next run finds it tracked.
        for (Kept* kept : passedOver_)
            if (kept->run != run_)
                erase(*kept);
        std::sort(made_.begin(), made_.end());
        made_.erase(std::unique(made_.begin(), made_.end()), made_.end());
        // Each object a store took this run counted an insert, and only the
        // ones made this run are looked at: the others stayed detached if
        // the made ones that are stored now account for every insert.
        const std::uint64_t inserts = inserts_->load();
        std::uint64_t taken = 0;
        for (Kept* kept : made_) {
            taken +=
                (kept->mirror && !isDetached(kept->mirror)) + (kept->shadow && !isDetached(kept->shadow));
            letGo(*kept, false);
        }
        provedDetached_ = inserts - insertsAtBegin_ == taken;
        insertsAtProof_ = inserts;
    } else {
        insertsAtProof_ = inserts_->load();
        for (auto at = kept_.begin(); at != kept_.end();) {
            Kept& kept = (at++)->second;
            letGo(kept, kept.run != run_);
        }
        provedDetached_ = true;
    }
    ordered_ = batch_ && !repeats_ && !outside_;
    handedMirrors_.clear();
    handedShadows_.clear();
    passedOver_.clear();
    made_.clear();
}

} // namespace tandri
