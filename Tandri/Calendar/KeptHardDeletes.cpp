/*
 * Finds the keys of mirror rows written since the previous call, or reports that every row needs
 * testing.
 */
#include "Tandri/Calendar/KeptHardDeletes.h"

namespace tandri {

std::optional<std::vector<std::string>>
KeptHardDeletes::changedKeys(platform::persistence::ModelContext& context, const Windows& windows) {
    const bool saved = !context.hasChanges<EventMirror>();
    const bool keeping = saved && lastBeganSaved_ && mark_ && windows_ == windows;
    lastBeganSaved_ = saved;
    windows_ = windows;
    const auto written = keeping ? context.rowsWrittenSince<EventMirror>(*mark_) : std::nullopt;
    // Replaced only after the old mark was read, and on every call, so a run without an answer
    // still starts the next.
    mark_ = context.writeMark<EventMirror>();
    if (!written)
        return std::nullopt;
    std::vector<std::string> keys;
    keys.reserve(written->size());
    for (const EventMirror& row : *written)
        keys.push_back(row.mirrorKey);
    return keys;
}

} // namespace tandri
