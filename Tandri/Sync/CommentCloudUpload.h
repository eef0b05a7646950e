#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"

#include <string>

namespace tandri {

// Writes the comment's whole state to the zone that holds its event: the own
// zone (made ready first) when the anchor's owner is the user, else the
// accepted zone holding the event's record, through the shared database.
// Changes nothing locally; throws the cloud's error.
void uploadEventComment(CloudKitCoupleSpaceService& cloud, const EventComment& comment,
                        const EventCommentAnchor& anchor, const std::string& currentMemberID);

} // namespace tandri
