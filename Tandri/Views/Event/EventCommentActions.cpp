/*
 * Connects the composer's state cells with the model context and the upload. Whether
 * editingComment holds a comment decides if a submit edits or adds, so the methods that end an
 * edit clear it together with commentBody. Adding and editing pass the size check before the model
 * is touched, then saveOrShowError, then startUpload. That order matters because a successful save
 * clears commentError, which the upload may later fill.
 */
#include "Tandri/Views/Event/EventCommentActions.h"

#include "Platform/CloudKit/CloudConfiguration.h"
#include "Tandri/Model/CommentChangeRules.h"
#include "Tandri/Sync/CommentCloudUpload.h"

namespace tandri {

namespace {

// Room left in one record for the comment's other fields.
constexpr std::size_t otherFieldsAllowance = 16 * 1024;

} // namespace

// Replaces any draft in the composer with the comment's stored text.
void EventCommentActions::beginEditing(const std::shared_ptr<EventComment>& comment) const {
    editingComment.set(comment);
    commentBody.set(comment->body);
    commentError.set(std::nullopt);
    isComposerFocused.set(true);
}

void EventCommentActions::cancelEditing() const {
    editingComment.set(std::nullopt);
    commentBody.set("");
}

void EventCommentActions::submitComment() const {
    if (const auto editing = editingComment.get())
        saveEdit(*editing);
    else
        addComment();
}

// Has no check for blank text: the composer's send button, disabled while canSubmit is false,
// holds that back.
void EventCommentActions::addComment() const {
    const auto comment = screen.services->commentService().makeComment(
        anchor.key, screen.settings->currentMemberID().get(), commentBody.get());
    if (refusesOversizedBody(comment->body))
        return;
    screen.modelContext->insert(comment);
    if (!saveOrShowError()) {
        // Left inserted, the comment would be stored twice by the next Send.
        screen.modelContext->remove(comment);
        return;
    }
    startUpload(comment);
    commentBody.set("");
}

void EventCommentActions::saveEdit(const std::shared_ptr<EventComment>& comment) const {
    // Checked again here because the comment may have changed since its edit began; the composer
    // then keeps its text.
    if (!isOwnLiveComment(*comment, screen.settings->currentMemberID().get()))
        return;
    const auto edited = editedCommentBody(comment->body, commentBody.get());
    if (!edited || refusesOversizedBody(*edited))
        return;
    // Copied before editComment, since a failed save must put both fields back.
    const std::string storedBody = comment->body;
    const auto storedEditedAt = comment->editedAt;
    screen.services->commentService().editComment(*comment, *edited);
    if (!saveOrShowError()) {
        // The stored text shows again and the edit can be saved once more.
        comment->body = storedBody;
        comment->editedAt = storedEditedAt;
        return;
    }
    editingComment.set(std::nullopt);
    commentBody.set("");
    isComposerFocused.set(false);
    startUpload(comment);
}

void EventCommentActions::deleteComment(const std::shared_ptr<EventComment>& comment) const {
    // Only an edit of this same comment ends; an edit of another one keeps its text.
    if (const auto editing = editingComment.get(); editing && (*editing)->id == comment->id) {
        editingComment.set(std::nullopt);
        commentBody.set("");
    }
    comment->deletedAt = screen.clock->now();
    if (saveOrShowError())
        startUpload(comment);
}

bool EventCommentActions::refusesOversizedBody(const std::string& body) const {
    // Counts bytes, not characters: a body of 1,000 bytes is weighed as 1,000 + 16,384 = 17,384,
    // and a sum equal to the limit still passes.
    if (body.size() + otherFieldsAllowance <= platform::cloudkit::CloudConfiguration{}.maximumRecordSize)
        return false;
    commentError.set(std::string(screen.settings->appLanguage().get() == AppLanguage::chinese
                                     ? "这条评论太长，无法发送。请删减后再试。"
                                     : "This comment is too long to send. Shorten it and try again."));
    return true;
}

bool EventCommentActions::saveOrShowError() const {
    try {
        screen.modelContext->save();
    } catch (const std::exception& error) {
        commentError.set(std::string(error.what()));
        return false;
    }
    commentError.set(std::nullopt);
    return true;
}

void EventCommentActions::startUpload(const std::shared_ptr<EventComment>& comment) const {
    // The member ID is read now, so the upload keeps the one in force when the action ran.
    screen.upload(
        [comment = *comment, anchor = anchor, memberID = screen.settings->currentMemberID().get()](
            CloudKitCoupleSpaceService& cloud) { uploadEventComment(cloud, comment, anchor, memberID); },
        commentError);
}

} // namespace tandri
