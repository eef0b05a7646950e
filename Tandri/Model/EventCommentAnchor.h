#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Tandri/Model/DisplayMirrorResolver.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// Where an event's comment thread hangs: the thread key every comment carries as
// eventMirrorID, the member whose zone holds the thread, and the event's record name.
struct EventCommentAnchor {
    std::string key;
    std::string ownerMemberID;
    std::string recordName;

    bool operator==(const EventCommentAnchor&) const = default;

    // A joint event: keyed by the invitation's id, owned by its creator.
    static EventCommentAnchor forInvitation(const EventInvitation& invitation);
    // A stored mirror: keyed by its id; the record name falls back to the mirror key.
    static EventCommentAnchor forMirror(const EventMirror& mirror);
    // The mirror a screen shows. A display mirror takes its stored twin's anchor, or,
    // without one, an anchor keyed by its mirror key when its occurrence lies in the
    // sharing windows; otherwise there is none: the partner cannot see the event yet.
    static std::optional<EventCommentAnchor> forDisplayedMirror(
        const EventMirror& mirror, const std::vector<std::shared_ptr<EventMirror>>& storedMirrors,
        const std::vector<platform::DateInterval>& sharingWindows, const DisplayMirrorResolver& resolver);
    // The thread key of a shown mirror: for a display mirror the stored mirror id
    // that the map gives for its mirror key, else the mirror key; otherwise its id.
    static std::string
    keyForDisplayedMirror(const EventMirror& mirror,
                          const std::unordered_map<std::string, std::string>& storedMirrorIDsByMirrorKey);
};

} // namespace tandri
