#pragma once

#include "Platform/UI/State.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Views/Event/ScreenServices.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What the thread's buttons do: each change is saved locally first, and only
// a saved change starts its upload. A failed save shows the store's error and
// leaves the context as it was before the action, the composer text kept.
// The upload, of a copy of the comment, outlives the sheet; its failure shows
// on the error line and is not retried here: the sync's re-uploads carry the
// change later.
struct EventCommentActions {
    EventCommentAnchor anchor;
    ScreenServices screen;

    platform::ui::State<std::string> commentBody;
    platform::ui::State<std::optional<std::string>> commentError;
    platform::ui::State<std::optional<std::shared_ptr<EventComment>>> editingComment;
    platform::ui::State<bool> isComposerFocused;

    void beginEditing(const std::shared_ptr<EventComment>& comment) const;
    void cancelEditing() const;
    // Saves the edit under way, else adds the composer's text.
    void submitComment() const;
    void addComment() const;
    void saveEdit(const std::shared_ptr<EventComment>& comment) const;
    // A soft delete: the comment keeps its record, with the deletion time.
    void deleteComment(const std::shared_ptr<EventComment>& comment) const;

private:
    // Refuses a body no cloud record could carry, in the app language.
    bool refusesOversizedBody(const std::string& body) const;
    bool saveOrShowError() const;
    void startUpload(const std::shared_ptr<EventComment>& comment) const;
};

} // namespace tandri
