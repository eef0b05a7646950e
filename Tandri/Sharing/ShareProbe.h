#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <string>
#include <vector>

namespace tandri {

// The throwaway private zone the probe works in; a run first removes what an earlier one left.
inline constexpr const char* shareProbeZoneName = "TandriShareProbe";

// Which kinds of share the server takes: a plain record, a link share, an
// invite-only share, and one allowing access requests (where the device
// offers them), each saved in the probe zone. One line per case, "ok" with
// the time taken or "failed; " with the error text, then a cleanup line if
// the zone could not be deleted; a zone that cannot be made gives the one
// line "zone: failed; ". Never throws.
std::vector<std::string> runShareProbe(CloudKitCoupleSpaceService& service);

} // namespace tandri
