#pragma once

#include "Tandri/Probes/LaunchArgumentProbes.h"

#include <string>

namespace tandri {

// The joint and ordinary comment steps; each writes one line and catches its own errors.
// After a sync, a comment of the user on the latest accepted joint event, uploaded.
void addJointComment(const std::string& body, const LaunchArgumentProbeContext& context);
// After a sync, the live comments of the latest accepted joint event.
void jointComments(const LaunchArgumentProbeContext& context);
// Seeds "V1B Ordinary Event", syncs, and comments on the user's stored mirror
// of it as "_smoke_partner", uploaded.
void seedOrdinaryComment(const std::string& body, const LaunchArgumentProbeContext& context);

} // namespace tandri
