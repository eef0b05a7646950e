#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Settings/SettingsStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The conversation about one event: both partners' comments as bubbles, the
// author's swipe actions to edit or delete one, and the composer that adds a
// comment or saves an edit. Built from its thread alone; finds and writes its
// comments itself.
struct EventCommentsSection {
    EventCommentAnchor anchor;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The thread's live comments (key compared exactly), in the given order.
    static std::vector<std::shared_ptr<EventComment>>
    visibleComments(const std::vector<std::shared_ptr<EventComment>>& comments, const std::string& key);
    // The own display name (or "Me") for the own ID, else the partner's name with the note.
    static std::string authorName(const std::string& memberID, const SettingsStore& settings);
    // An edit needs a new non-empty text; an addition any non-empty text.
    static bool canSubmit(const std::optional<std::shared_ptr<EventComment>>& editingComment,
                          const std::string& commentBody);
};

} // namespace tandri
