/*
 * Builds new comments and applies edits to existing ones, taking times from the injected clock so
 * that a fixed clock gives repeatable results. Bodies are trimmed on both paths, but a blank body
 * is accepted; editedCommentBody is the check that filters out blank or unchanged text.
 */
#include "Tandri/Model/CommentService.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Uuid.h"

namespace tandri {

CommentService::CommentService(std::shared_ptr<const platform::Clock> clock) : clock_(std::move(clock)) {}

std::shared_ptr<EventComment> CommentService::makeComment(const std::string& threadKey,
                                                          const std::string& authorMemberID,
                                                          const std::string& body) const {
    std::string trimmedBody = platform::text::trimmed(body);
    const platform::Date createdAt = clock_->now();
    // editedAt and deletedAt stay empty, which the comment change rules read as never edited and
    // still live.
    return std::make_shared<EventComment>(EventComment{.id = platform::makeUuidString(),
                                                       .eventMirrorID = threadKey,
                                                       .authorMemberID = authorMemberID,
                                                       .body = std::move(trimmedBody),
                                                       .createdAt = createdAt,
                                                       .isRead = false});
}

// The edit time moves even when the text stays the same, and commentsWithUnsyncedEdits compares
// that time, not the bodies. An edit that changes nothing can therefore still count as unsynced.
void CommentService::editComment(EventComment& comment, const std::string& newBody) const {
    comment.body = platform::text::trimmed(newBody);
    comment.editedAt = clock_->now();
}

} // namespace tandri
