#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <vector>

namespace tandri {

// Deletes the mirrors' records from the own zone. A record already gone (the
// user's other device deleted it first) counts as deleted: were it a
// failure, every later run would fail on it again. Other errors are thrown.
void deleteOwnMirrorsFromCloud(CloudKitCoupleSpaceService& cloud,
                               const std::vector<std::shared_ptr<const EventMirror>>& mirrors);

} // namespace tandri
