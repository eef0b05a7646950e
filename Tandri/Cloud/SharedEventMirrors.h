#pragma once

#include "Tandri/Model/EventMirror.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// The partners' mirrors one read could use, and by zone owner the names of
// the records it had to leave out unread: those are not gone from the cloud.
struct SharedEventMirrors {
    std::vector<std::shared_ptr<EventMirror>> mirrors;
    std::map<std::string, std::set<std::string>> unreadableRecordNamesByOwner;
};

} // namespace tandri
