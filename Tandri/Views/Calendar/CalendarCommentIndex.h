#pragma once

#include "Tandri/Calendar/DisplayMirrors.h"
#include "Tandri/Model/EventComment.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tandri {

// What tells the tab which shown events have comments: the anchor keys of
// the live comments and the stored mirror id behind each mirror key (the
// later of a repeated key wins). It depends on the stored lists alone, so
// the tab builds it once per fetch of them rather than at every drawing.
struct CalendarCommentIndex {
    std::unordered_set<std::string> commentedAnchorKeys;
    std::unordered_map<std::string, std::string> persistedMirrorIDByKey;

    static CalendarCommentIndex of(const MirrorList& storedMirrors,
                                   const std::vector<std::shared_ptr<EventComment>>& comments);
};

} // namespace tandri
