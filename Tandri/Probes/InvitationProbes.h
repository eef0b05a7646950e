#pragma once

#include "Tandri/Probes/LaunchArgumentProbes.h"

#include <string>
#include <vector>

namespace tandri {

// One ordinary foreground sync through the gate, the shell's notification
// step and the shared cloud service; false when the gate refused it because
// another sync runs. The outcome is left in the settings.
bool runProbeForegroundSync(const LaunchArgumentProbeContext& context, bool eligibilityFlag = false);

// The invitation steps; each writes its own lines and catches its own errors.
// A pending invitation to the partner for a local event, stored and uploaded.
void seedInvitation(const LaunchArgumentProbeContext& context, const std::vector<std::string>& arguments);
// After a sync, the first pending invitation of someone else: its event in the
// app calendar, accepted and uploaded.
void acceptInvitation(const LaunchArgumentProbeContext& context);
// Cancels the own open invitation of that ID and uploads it; no sync first.
void withdrawInvitation(const std::string& invitationID, const LaunchArgumentProbeContext& context);
// After a sync, every stored invitation with its status, earliest first.
void invitations(const LaunchArgumentProbeContext& context);

} // namespace tandri
