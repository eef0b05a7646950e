#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventBatchChanges.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/UploadedShadowIDBook.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tandri {

// Which IDs of live uploaded shadows no event's occurrence key is, and which
// events' keys no live uploaded shadow holds, kept between runs: a run counts
// in and out only the events its batch added or dropped since the last (told
// by address, in step with the last batch) and rechecks only the IDs the
// uploaded-ID book says it changed. Both sets are
// small when little changed, however large the calendars are.
class UploadedKeyCoverage {
public:
    // Brings the sets to these events, of the step, and the book's IDs,
    // which must be the book's answer for this run.
    void update(const CalendarSourceEvents& events, const EventBatchChanges::Step& step,
                const UploadedShadowIDBook::IDs& ids);

    // Whether some live uploaded ID is no event's key, each key replaced
    // through the inherited-key map.
    bool anyKeyMissing(const OccurrenceKeyMap& inheritedKeys, const UploadedShadowIDBook::IDs& ids) const;
    // For each event whose key, replaced through the map, no live uploaded
    // shadow holds, the stable key of its own occurrence key (not the
    // inherited one), when it has a non-empty one.
    std::set<std::string> stableKeysToLookUp(const OccurrenceKeyMap& inheritedKeys,
                                             const OccurrenceKeyMap& stableKeys,
                                             const UploadedShadowIDBook::IDs& ids) const;

private:
    static bool isLive(const std::string& key, const UploadedShadowIDBook::IDs& ids);
    // Whether the counts were patched rather than made whole.
    bool countEvents(const CalendarSourceEvents& events, const EventBatchChanges::Step& step,
                     const UploadedShadowIDBook::IDs* classifying);
    void countKey(const std::string& key, bool in, const UploadedShadowIDBook::IDs* classifying);
    void classify(const std::string& key, const UploadedShadowIDBook::IDs& ids);
    void classifyAll(const UploadedShadowIDBook::IDs& ids);

    std::uint64_t batch_ = 0;
    // How many events carry each occurrence key.
    std::unordered_map<std::string, std::size_t> keyCounts_;
    // Live uploaded IDs no event carries, and carried keys no live uploaded shadow holds.
    std::unordered_set<std::string> uncovered_;
    std::unordered_set<std::string> notUploaded_;
    std::uint64_t update_ = 0;
    std::uint64_t bookCall_ = 0;
};

} // namespace tandri
