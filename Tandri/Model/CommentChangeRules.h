#pragma once

#include "Tandri/Model/EventComment.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// Own comments count only when the user's member ID and the author, both trimmed,
// are not empty and equal; a blank own ID owns nothing.

using Comments = std::vector<std::shared_ptr<EventComment>>;

// Own live stored comments edited more than 1 second after the cloud copy's edit
// (or edited while the cloud copy has none), whose live cloud copy exists. In
// stored order; the first cloud copy of an id counts.
Comments commentsWithUnsyncedEdits(const Comments& storedComments, const Comments& cloudComments,
                                   const std::string& memberID);

// Own stored comments deleted locally whose cloud copy exists and is still live.
Comments commentsWithUnsyncedDeletions(const Comments& storedComments, const Comments& cloudComments,
                                       const std::string& memberID);

// The user may edit and delete exactly these.
bool isOwnLiveComment(const EventComment& comment, const std::string& memberID);

// The trimmed composer text, unless it is empty or equal to the stored body.
std::optional<std::string> editedCommentBody(const std::string& currentBody, const std::string& composerText);

} // namespace tandri
