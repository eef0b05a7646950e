#include "Tandri/Calendar/KeptUploadMatches.h"

#include <functional>
#include <string_view>

namespace tandri {

using platform::persistence::ModelContext;

namespace {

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

// A deletion not saved yet shows only on the object.
template <class T> bool isStillTracked(const T* object) {
    return !object || (object->modelState.hasContext() && !object->modelState.isDeleted());
}

bool isStillStored(const KeptUploadMatches::Match& match) {
    return isStillTracked(match.storedMirror) && isStillTracked(match.storedShadow);
}

} // namespace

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
    keeping_ =
        lastRunSaved_ && mirrorKeys && shadowIDs && !ownerMemberID.empty() && ownerMemberID == ownerMemberID_;
    lastRunSaved_ = false;
    if (!keeping_) {
        matches_.clear();
        byPlannedMirror_.clear();
        lastOrder_.clear();
    } else {
        for (const auto& key : *mirrorKeys)
            forget(key);
        for (const auto& key : *shadowIDs)
            forget(key);
    }
    ownerMemberID_ = ownerMemberID;
    mirrorMark_ = context.writeMark<EventMirror>();
    shadowMark_ = context.writeMark<LocalEventShadow>();
}

const KeptUploadMatches::Found& KeptUploadMatches::matches(const Mirrors& candidates,
                                                           const Shadows& plannedShadows,
                                                           const StoredMirrors& storedMirrors,
                                                           const StoredShadows& storedShadows) {
    std::vector<const std::shared_ptr<EventMirror>*> live;
    live.reserve(candidates.size());
    std::vector<Match*> found;
    found.reserve(candidates.size());
    // Whether the match was found by the planned mirror it follows.
    std::vector<bool> byAddress;
    byAddress.reserve(candidates.size());
    std::vector<std::size_t> missing;
    std::size_t next = 0;
    for (const auto& candidate : candidates) {
        if (candidate->deletedAt)
            continue;
        Match* match = filedMatchOf(candidate.get(), next);
        byAddress.push_back(match != nullptr);
        if (!match)
            if (const auto kept = matches_.find(candidate->mirrorKey); kept != matches_.end())
                match = &kept->second;
        if (match && !isStillStored(*match))
            match = nullptr;
        if (!match)
            missing.push_back(found.size());
        live.push_back(&candidate);
        found.push_back(match);
    }
    if (!missing.empty()) {
        // One walk of each list for all the keys not kept: the first object of a key stands for it.
        std::unordered_map<std::string_view, Match, KeyHash> made;
        made.reserve(missing.size());
        for (const std::size_t i : missing)
            made.try_emplace((*live[i])->mirrorKey);
        for (const auto& mirror : storedMirrors)
            if (const auto at = made.find(mirror->mirrorKey); at != made.end() && !at->second.storedMirror)
                at->second.storedMirror = mirror.get();
        for (const auto& shadow : storedShadows)
            if (const auto at = made.find(shadow->id); at != made.end() && !at->second.storedShadow)
                at->second.storedShadow = shadow.get();
        for (const std::size_t i : missing) {
            const std::string& key = (*live[i])->mirrorKey;
            Match& match = matches_.try_emplace(key).first->second;
            unfile(match);
            match = made.at(key);
            found[i] = &match;
        }
    }
    Found result;
    for (std::size_t i = 0; i < found.size(); ++i) {
        result.keysRepeat = result.keysRepeat || found[i]->run == run_;
        found[i]->run = run_;
        found[i]->place = i;
    }
    lastOrder_ = found;
    // Found by the same planned mirror with the same planned shadow, the
    // pair was told apart last run and neither changed since.
    result.paired = !result.keysRepeat && plannedShadows.size() == found.size();
    for (std::size_t i = 0; result.paired && i < found.size(); ++i)
        result.paired = (byAddress[i] && found[i]->plannedShadow.is(plannedShadows[i].get())) ||
                        plannedShadows[i]->id == (*live[i])->mirrorKey;
    if (result.paired)
        for (std::size_t i = 0; i < found.size(); ++i)
            follow(*found[i], *live[i], plannedShadows[i]);
    result.matches = std::move(found);
    found_ = std::move(result);
    return *found_;
}

const KeptUploadMatches::Match* KeptUploadMatches::find(const std::string& key) const {
    const auto kept = matches_.find(key);
    return kept != matches_.end() && isStillStored(kept->second) ? &kept->second : nullptr;
}

void KeptUploadMatches::endRun(const ModelContext& context) {
    found_.reset();
    std::erase_if(matches_, [this](const auto& entry) {
        if (entry.second.run == run_)
            return false;
        unfile(entry.second);
        return true;
    });
    lastRunSaved_ = !context.hasChanges();
}

void KeptUploadMatches::forget(const std::string& key) {
    if (const auto kept = matches_.find(key); kept != matches_.end()) {
        unfile(kept->second);
        matches_.erase(kept);
    }
}

void KeptUploadMatches::unfile(const Match& match) {
    if (const auto filed = byPlannedMirror_.find(match.plannedMirror.address());
        filed != byPlannedMirror_.end() && filed->second == &match)
        byPlannedMirror_.erase(filed);
    if (match.place < lastOrder_.size() && lastOrder_[match.place] == &match)
        lastOrder_[match.place] = nullptr;
}

KeptUploadMatches::Match* KeptUploadMatches::filedMatchOf(const EventMirror* candidate, std::size_t& next) {
    // Mostly the one after the last found: the planning keeps its order.
    Match* match = next < lastOrder_.size() ? lastOrder_[next] : nullptr;
    if (!match || !match->plannedMirror.is(candidate)) {
        const auto filed = byPlannedMirror_.find(candidate);
        match = filed != byPlannedMirror_.end() && filed->second->plannedMirror.is(candidate) ? filed->second
                                                                                              : nullptr;
    }
    if (match)
        next = match->place + 1;
    return match;
}

void KeptUploadMatches::follow(Match& match, const std::shared_ptr<EventMirror>& candidate,
                               const std::shared_ptr<LocalEventShadow>& planned) {
    if (!match.plannedMirror.is(candidate.get())) {
        unfile(match);
        match.needsUpload.reset();
        match.mirrorChangesStore.reset();
        // An upload gives a mirror without a record name one in place.
        match.plannedMirror = {};
        if (candidate->cloudKitRecordName) {
            match.plannedMirror.follow(candidate);
            byPlannedMirror_[candidate.get()] = &match;
        }
    }
    if (!match.plannedShadow.is(planned.get())) {
        match.needsUpload.reset();
        match.shadowChangesStore.reset();
        match.plannedShadow.follow(planned);
    }
}

} // namespace tandri
