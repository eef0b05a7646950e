#include "Tandri/Calendar/KeptUploadMatches.h"

#include "Tandri/Calendar/KeptOccurrenceMirrors.h"

#include <functional>
#include <limits>
#include <string_view>
#include <utility>

namespace tandri {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Up to this many keys, or one in this many stored objects, each is looked
// up in the context's index; beyond, one walk of each stored list finds them all.
constexpr std::size_t keysLookedUpOneByOne = 64;
constexpr std::size_t storedPerKeyLookedUp = 32;

// Always by hash: compared key by key, a few same-length keys would cost
// every stored object a text comparison each.
struct KeyHash {
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};

// The keys of the rows written, before and after each write; none when that cannot be told.
template <class T, class KeyOf>
std::optional<std::vector<std::string>> keysOf(const std::optional<std::vector<T>>& rows, KeyOf keyOf) {
    if (!rows)
        return std::nullopt;
    std::vector<std::string> keys;
    for (const T& row : *rows)
        keys.push_back(keyOf(row));
    return keys;
}

template <class T> const T* firstOf(const std::vector<std::shared_ptr<const T>>& found) {
    return found.empty() ? nullptr : found.front().get();
}

// The place holding the match, searched outward from where the match was
// given it: only the places before it moved it since.
std::size_t placeHolding(const std::vector<KeptUploadMatches::Place>& places,
                         const KeptUploadMatches::Match& match) {
    if (!match.placed)
        return none;
    const std::size_t hint = std::min(match.placeHint, places.size());
    for (std::size_t step = 0; hint + step < places.size() || step < hint; ++step) {
        if (hint + step < places.size() && places[hint + step].match == &match)
            return hint + step;
        if (step < hint && places[hint - step - 1].match == &match)
            return hint - step - 1;
    }
    return none;
}

} // namespace

void KeptUploadMatches::clear() {
    matches_.clear();
    places_.clear();
    lastPlaces_.clear();
    passedOver_.clear();
    fresh_.clear();
}

void KeptUploadMatches::beginRun(ModelContext& context, const std::string& ownerMemberID) {
    ++run_;
    found_.reset();
    // A row's history holds its state before and after each write, so a key a row left is among them too.
    const auto mirrorKeys =
        keysOf(mirrorMark_ ? context.rowsWrittenSince<EventMirror>(*mirrorMark_) : std::nullopt,
               [](const EventMirror& row) { return row.mirrorKey; });
    const auto shadowIDs = keysOf(shadowMark_ ? context.rowsWrittenSince<LocalEventShadow>(
                                                    *shadowMark_, &LocalEventShadow::lastUploadedAt)
                                              : std::nullopt,
                                  [](const LocalEventShadow& row) { return row.id; });
    // An unsaved change is in no history, and the stored lists show it.
    keeping_ = lastRunSaved_ && mirrorKeys && shadowIDs && !ownerMemberID.empty() &&
               ownerMemberID == ownerMemberID_ && !context.hasChanges<EventMirror>() &&
               !context.hasChanges<LocalEventShadow>();
    lastRunSaved_ = false;
    if (!keeping_) {
        clear();
    } else {
        for (const auto& key : *mirrorKeys)
            forget(key);
        for (const auto& key : *shadowIDs)
            forget(key);
    }
    context_ = &context;
    ownerMemberID_ = ownerMemberID;
    mirrorMark_ = context.writeMark<EventMirror>();
    shadowMark_ = context.writeMark<LocalEventShadow>();
}

const KeptUploadMatches::Found& KeptUploadMatches::matches(const Mirrors& candidates,
                                                           const Shadows& plannedShadows,
                                                           const StoredMirrors& storedMirrors,
                                                           const StoredShadows& storedShadows) {
    Found result;
    lastPlaces_.swap(places_);
    places_.clear();
    places_.reserve(candidates.size());
    taken_.assign(lastPlaces_.size(), 0);
    passedOver_.clear();
    fresh_.clear();
    std::vector<Match*> toLookUp;
    std::vector<std::size_t> untaken;
    const std::shared_ptr<LocalEventShadow> noShadow;
    // The first of the last run's places not yet reached.
    std::size_t next = 0;
    const auto passOver = [&](std::size_t to) {
        for (; next < to; ++next)
            passedOver_.push_back(next);
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        const std::size_t live = places_.size();
        const auto& shadow = live < plannedShadows.size() ? plannedShadows[live] : noShadow;
        // Mostly the one after the last place taken: the planning keeps its order.
        std::size_t at =
            next < lastPlaces_.size() && lastPlaces_[next].mirror == candidate.get() ? next : none;
        Match* match = nullptr;
        if (at == none) {
            if (candidate->deletedAt) {
                result.deleted.push_back(i);
                continue;
            }
            match = &matchOf(candidate->mirrorKey, toLookUp);
            if (match->placedMirror == candidate.get())
                at = placeHolding(lastPlaces_, *match);
        }
        if (at != none && !taken_[at] && lastPlaces_[at].match) {
            passOver(at);
            next = at + 1;
            taken_[at] = 1;
            Place& place = places_.emplace_back(std::move(lastPlaces_[at]));
            if (place.shadow != shadow.get()) {
                place.shadow = shadow.get();
                place.heldShadow = shadow;
                place.needsUpload.reset();
                place.shadowChangesStore.reset();
                fresh_.push_back(live);
            }
            continue;
        }
        if (at == next)
            passOver(at + 1);
        if (!match)
            match = &matchOf(candidate->mirrorKey, toLookUp);
        places_.push_back(Place{candidate.get(), shadow.get(), match, {}, {}, {}, candidate, shadow});
        fresh_.push_back(live);
        untaken.push_back(live);
    }
    passOver(lastPlaces_.size());
    lookUp(toLookUp, storedMirrors, storedShadows);
    // A key met twice, at two new places or at a new one and one taken.
    for (const std::size_t live : untaken) {
        Match& match = *places_[live].match;
        const std::size_t placed = placeHolding(lastPlaces_, match);
        result.keysRepeat = result.keysRepeat || match.run == run_ || (placed != none && taken_[placed]);
        match.run = run_;
    }
    // A place taken with both its objects was paired last run, and neither changed since.
    result.paired = !result.keysRepeat && plannedShadows.size() == places_.size();
    for (std::size_t i = 0; result.paired && i < fresh_.size(); ++i) {
        const Place& place = places_[fresh_[i]];
        result.paired = place.shadow->id == place.mirror->mirrorKey;
    }
    found_ = std::move(result);
    return *found_;
}

KeptUploadMatches::Match& KeptUploadMatches::matchOf(const std::string& key, std::vector<Match*>& toLookUp) {
    const auto [at, isNew] = matches_.try_emplace(key);
    Match& match = at->second;
    if (isNew) {
        match.key = &at->first;
        toLookUp.push_back(&match);
    }
    return match;
}

void KeptUploadMatches::lookUp(const std::vector<Match*>& toLookUp, const StoredMirrors& storedMirrors,
                               const StoredShadows& storedShadows) {
    if (toLookUp.size() <= keysLookedUpOneByOne ||
        toLookUp.size() * storedPerKeyLookedUp <= storedMirrors.size() + storedShadows.size()) {
        // The lists are the context's as it stands: nothing was written since the run began.
        for (Match* match : toLookUp) {
            match->storedMirror =
                firstOf(context_->fetchToRead(FetchDescriptor<EventMirror>()
                                                  .whereEqual(&EventMirror::mirrorKey, *match->key)
                                                  .whereEqual(&EventMirror::ownerMemberID, ownerMemberID_)));
            match->storedShadow = firstOf(context_->fetchToRead(
                FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, *match->key)));
        }
        return;
    }
    // The first object of a key stands for it.
    std::unordered_map<std::string_view, Match*, KeyHash> byKey;
    byKey.reserve(toLookUp.size());
    for (Match* match : toLookUp)
        byKey.emplace(*match->key, match);
    for (const auto& mirror : storedMirrors)
        if (const auto at = byKey.find(mirror->mirrorKey); at != byKey.end() && !at->second->storedMirror)
            at->second->storedMirror = mirror.get();
    for (const auto& shadow : storedShadows)
        if (const auto at = byKey.find(shadow->id); at != byKey.end() && !at->second->storedShadow)
            at->second->storedShadow = shadow.get();
}

const KeptUploadMatches::Match* KeptUploadMatches::find(const std::string& key) const {
    const auto kept = matches_.find(key);
    return kept != matches_.end() ? &kept->second : nullptr;
}

void KeptUploadMatches::endRun(const ModelContext& context) {
    if (!found_) {
        // Nothing looked up: the places are the last run's, and no match was met.
        clear();
    } else if (found_->paired) {
        for (const std::size_t at : passedOver_) {
            // Null once handled: a place passed over twice is one after the run went back.
            Match* match = taken_[at] ? nullptr : std::exchange(lastPlaces_[at].match, nullptr);
            if (match && match->run != run_)
                erase(*match);
        }
        keepPlaces();
    } else {
        for (const Place& place : places_)
            place.match->run = run_;
        for (auto at = matches_.begin(); at != matches_.end();) {
            at->second.placed = false;
            at->second.placedMirror = nullptr;
            at = at->second.run == run_ ? std::next(at) : matches_.erase(at);
        }
        places_.clear();
    }
    found_.reset();
    lastPlaces_.clear();
    passedOver_.clear();
    fresh_.clear();
    context_ = nullptr;
    lastRunSaved_ = !context.hasChanges();
}

void KeptUploadMatches::keepPlaces() {
    for (const std::size_t live : fresh_) {
        Place& place = places_[live];
        Match& match = *place.match;
        // An upload gives a mirror without a record name one in place, and a
        // store may write to an object it tracks: neither vouches for its
        // decisions, and a tracked object held here would be compared at each save.
        if (!place.heldMirror->cloudKitRecordName || !KeptOccurrenceMirrors::isDetached(place.heldMirror)) {
            place.mirror = nullptr;
            place.heldMirror.reset();
        }
        if (!KeptOccurrenceMirrors::isDetached(place.heldShadow)) {
            place.shadow = nullptr;
            place.heldShadow.reset();
        }
        match.placed = true;
        match.placeHint = live;
        match.placedMirror = place.mirror;
    }
}

void KeptUploadMatches::forget(const std::string& key) {
    const auto kept = matches_.find(key);
    if (kept == matches_.end())
        return;
    if (const std::size_t at = placeHolding(places_, kept->second); at != none)
        places_[at].match = nullptr;
    matches_.erase(kept);
}

void KeptUploadMatches::erase(Match& match) {
    matches_.erase(matches_.find(*match.key));
}

} // namespace tandri
