#pragma once

#include "tests/e2e/SyncDeviceCore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tandri::test_support {

// The user writes a comment under the first stored event of that title, as
// the detail screen saves it; false when the device holds no such event.
inline bool commentOn(SyncDeviceCore& device, const std::string& eventTitle, const std::string& body) {
    for (const auto& mirror : device.stored<EventMirror>())
        if (mirror->title == eventTitle) {
            device.context().insert(
                device.services.commentService().makeComment(mirror->id, device.identity.user, body));
            device.context().save();
            return true;
        }
    return false;
}

// The bodies of the author's live comments the device holds, sorted.
inline std::vector<std::string> commentsBy(SyncDeviceCore& device, const std::string& author) {
    std::vector<std::string> bodies;
    for (const auto& comment : device.stored<EventComment>())
        if (comment->authorMemberID == author && !comment->deletedAt)
            bodies.push_back(comment->body);
    std::ranges::sort(bodies);
    return bodies;
}

} // namespace tandri::test_support
