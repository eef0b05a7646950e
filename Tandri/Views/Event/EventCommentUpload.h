#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/State.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Views/Event/ScreenServices.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri {

// Carries one comment change, already saved locally, to the zone that holds
// the event, as a job on the main actor after the action returns; the job
// holds the thread's error cell, never the thread, so it may outlive the
// sheet. A failure shows on the error line and is not retried here: the
// sync's re-uploads carry the change later.
struct EventCommentUpload {
    std::shared_ptr<CloudKitCoupleSpaceService> cloud;
    std::shared_ptr<EventComment> comment;
    EventCommentAnchor anchor;
    std::string currentMemberID; // as it was when the action ran
    platform::ui::State<std::optional<std::string>> commentError;
    ScreenServices screen;

    void start(platform::MainActor& actor) const;
    // The job itself.
    void run() const;
};

} // namespace tandri
