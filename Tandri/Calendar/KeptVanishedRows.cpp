#include "Tandri/Calendar/KeptVanishedRows.h"

namespace tandri {

using platform::persistence::ModelContext;

namespace {

// The keys of the rows written, before and after each write; none when that cannot be told.
template <class T>
std::optional<std::vector<std::string>> keysOf(const std::optional<std::vector<T>>& rows,
                                               const std::string T::*key) {
    if (!rows)
        return std::nullopt;
    std::vector<std::string> keys;
    keys.reserve(rows->size());
    for (const T& row : *rows)
        keys.push_back(row.*key);
    return keys;
}

std::optional<std::vector<std::string>> joined(const std::optional<std::vector<std::string>>& written,
                                               const std::optional<std::vector<std::string>>& standing) {
    if (!written || !standing)
        return std::nullopt;
    std::vector<std::string> keys = *written;
    keys.insert(keys.end(), standing->begin(), standing->end());
    return keys;
}

} // namespace

void KeptVanishedRows::beginRun(ModelContext& context) {
    const bool saved = !context.hasChanges<LocalEventShadow>() && !context.hasChanges<EventMirror>();
    // A change unsaved at the last beginning may have been rolled back since,
    // which no history shows; a run that began and planned nothing let its history go.
    const bool keeping = saved && lastBeganSaved_ && planned_;
    lastBeganSaved_ = saved;
    planned_ = false;
    // Only whether a shadow was uploaded matters to none of the tests: a move of its upload time is no
    // change.
    writtenShadowIDs_ = keeping && shadowMark_ ? keysOf(context.rowsWrittenSince<LocalEventShadow>(
                                                            *shadowMark_, &LocalEventShadow::lastUploadedAt),
                                                        &LocalEventShadow::id)
                                               : std::nullopt;
    writtenMirrorKeys_ = keeping && mirrorMark_ ? keysOf(context.rowsWrittenSince<EventMirror>(*mirrorMark_),
                                                         &EventMirror::mirrorKey)
                                                : std::nullopt;
    shadowMark_ = context.writeMark<LocalEventShadow>();
    mirrorMark_ = context.writeMark<EventMirror>();
}

KeptVanishedRows::Changes KeptVanishedRows::changesSince(const CurrentKeyBook& currentKeys, Inputs inputs) {
    // The book's changes are those since its last call, which must have been the last run's.
    const bool held = inputs_ == inputs && currentKeys.calls() == bookCalls_ + 1;
    planned_ = true;
    bookCalls_ = currentKeys.calls();
    inputs_ = std::move(inputs);
    Changes changes;
    if (held) {
        changes.shadowKeys = joined(writtenShadowIDs_, currentKeys.changedKeys());
        changes.mirrorKeys = joined(writtenMirrorKeys_, currentKeys.changedKeys());
    }
    // What was written since is told once: the next run's history begins here.
    writtenShadowIDs_.reset();
    writtenMirrorKeys_.reset();
    return changes;
}

} // namespace tandri
