/*
 * Posts a copy of the whole struct, so its shared pointers live until the job is done; an
 * exception becomes text in commentError.
 */
#include "Tandri/Views/Event/EventCommentUpload.h"

#include "Tandri/Sync/CommentCloudUpload.h"

namespace tandri {

void EventCommentUpload::start(platform::MainActor& actor) const {
    actor.post([upload = *this] { upload.run(); });
}

void EventCommentUpload::run() const {
    try {
        uploadEventComment(*cloud, *comment, anchor, currentMemberID);
    } catch (const std::exception& error) {
        commentError.set(screen.cloudErrorText(error));
    }
}

} // namespace tandri
