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

// The keys of the rows written since the mark, before and after each write; none when that cannot be told.
template <class T, class KeyOf>
std::optional<std::vector<std::string>>
keysWrittenSince(ModelContext& context, const std::optional<ModelContext::WriteMark>& mark, KeyOf keyOf) {
    if (!mark)
        return std::nullopt;
    const auto rows = context.rowsWrittenSince<T>(*mark);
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
    // A row's history holds its state before and after each write, so a key a row left is among them too.
    const auto mirrorKeys = keysWrittenSince<EventMirror>(
        context, mirrorMark_, [](const EventMirror& row) { return row.mirrorKey; });
    const auto shadowIDs = keysWrittenSince<LocalEventShadow>(
        context, shadowMark_, [](const LocalEventShadow& row) { return row.id; });
    keeping_ =
        lastRunSaved_ && mirrorKeys && shadowIDs && !ownerMemberID.empty() && ownerMemberID == ownerMemberID_;
    lastRunSaved_ = false;
    if (!keeping_) {
        matches_.clear();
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

KeptUploadMatches::Found KeptUploadMatches::matches(const std::vector<const std::string*>& keys,
                                                    const Mirrors& storedMirrors,
                                                    const Shadows& storedShadows) {
    std::vector<Match*> found(keys.size(), nullptr);
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto kept = matches_.find(*keys[i]);
        if (kept != matches_.end() && isStillStored(kept->second))
            found[i] = &kept->second;
        else
            missing.push_back(i);
    }
    if (!missing.empty()) {
        // One walk of each list for all the keys not kept: the first object of a key stands for it.
        std::unordered_map<std::string_view, Match, KeyHash> made;
        made.reserve(missing.size());
        for (const std::size_t i : missing)
            made.try_emplace(*keys[i]);
        for (const auto& mirror : storedMirrors)
            if (const auto at = made.find(mirror->mirrorKey); at != made.end() && !at->second.storedMirror)
                at->second.storedMirror = mirror.get();
        for (const auto& shadow : storedShadows)
            if (const auto at = made.find(shadow->id); at != made.end() && !at->second.storedShadow)
                at->second.storedShadow = shadow.get();
        for (const std::size_t i : missing)
            found[i] = &matches_.insert_or_assign(*keys[i], made.at(*keys[i])).first->second;
    }
    Found result;
    result.matches.reserve(found.size());
    for (Match* match : found) {
        result.keysRepeat = result.keysRepeat || match->run == run_;
        match->run = run_;
        result.matches.push_back(match);
    }
    return result;
}

void KeptUploadMatches::endRun(const ModelContext& context) {
    std::erase_if(matches_, [this](const auto& entry) { return entry.second.run != run_; });
    lastRunSaved_ = !context.hasChanges();
}

} // namespace tandri
