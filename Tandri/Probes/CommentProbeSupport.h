#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Settings/SettingsStore.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// What the comment probes share.
// The accepted, unarchived invitation created last (ties: the greater id); none without one.
std::shared_ptr<EventInvitation> latestAcceptedInvitation(platform::persistence::ModelContext& context);
// The thread's comments not deleted, oldest first, ties in the store's order.
std::vector<std::shared_ptr<EventComment>>
liveCommentsForAnchor(const std::string& anchorKey, platform::persistence::ModelContext& context);
// Saves the one comment in the zone of the anchor's owner: the own zone,
// made with its root first, or the accepted zone holding the event. Throws
// the first cloud error.
void uploadProbeComment(const std::shared_ptr<EventComment>& comment, const EventCommentAnchor& anchor,
                        AppServices& services, const SettingsStore& settings);
// The bodies joined with "|", escaped.
std::string joinedCommentBodies(const std::vector<std::shared_ptr<EventComment>>& comments);

} // namespace tandri
