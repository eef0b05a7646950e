#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// How long a deleted mirror stays so that the partner learns of the deletion.
inline constexpr double mirrorTombstoneExpirySeconds = 2592000; // 30 days

// The deleted mirrors whose key may be purged: every copy of the key this device
// is concerned with (a key it uploaded, or one of its calendars), stored or in
// the cloud list, deleted for at least 30 days, and the key not in use in this
// run (protected). The first mirror of each key, sorted by key.
std::vector<std::shared_ptr<EventMirror>>
findExpiredMirrorTombstones(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                            const std::optional<std::vector<std::shared_ptr<EventMirror>>>& moreMirrors,
                            const std::unordered_set<std::string>& protectedKeys,
                            const std::unordered_set<std::string>& uploadedKeys,
                            const std::set<std::string>& deviceCalendars, platform::Date now);

// The comments whose thread names any of the mirrors by id, key or record name.
std::vector<std::shared_ptr<EventComment>>
findCommentsOfMirrors(const std::vector<std::shared_ptr<EventComment>>& comments,
                      const std::vector<std::shared_ptr<EventMirror>>& mirrors);

} // namespace tandri
