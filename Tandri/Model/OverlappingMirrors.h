#pragma once

#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// The owner's live mirrors, other than the candidate itself, whose span overlaps the
// candidate's strictly (touching is no overlap), by startDate, equal starts in input order.
std::vector<std::shared_ptr<EventMirror>>
overlappingMirrors(const EventMirror& candidate, const std::string& ownerMemberID,
                   const std::vector<std::shared_ptr<EventMirror>>& mirrors);

} // namespace tandri
