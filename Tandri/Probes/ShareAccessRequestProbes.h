#pragma once

#include "Tandri/App/AppServices.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"

#include <string>
#include <vector>

namespace tandri {

// "-KovaltRequestShareAccessURL LINK", "-KovaltListShareRequesters" and
// "-KovaltApproveShareRequesters": asks to join the share at the link, lists
// who waits to join the own share, lets them all in; each part goes on after
// a failure. Silent, and making no cloud service, without any of the three.
void shareAccessRequests(AppServices& services, const std::vector<std::string>& arguments);

// Replays finding earlier data in iCloud: reports what exists, adopts the
// identity, profile and pairing date found there, turns sharing on, syncs
// once and reports the pairing state. Always two lines.
void recoverExistingICloudData(const LaunchArgumentProbeContext& context);

} // namespace tandri
