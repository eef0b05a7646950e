#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/EventComment.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri {

// One comment as a chat bubble beside its author's avatar, mine on the
// trailing side in my accent, the partner's on the leading side, over a line
// of author, time of creation and the edited mark.
struct EventCommentBubble {
    std::shared_ptr<EventComment> comment;
    bool isMine = false;
    std::string authorName;
    std::optional<std::string> editedMark;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
